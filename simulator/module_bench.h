// The bench of simulated camera modules behind the library: whether it is
// initialized, which device is selected, and the devices, each made when it
// is first selected. Nothing but VNX_Initialize and VNX_UnInitialize works
// before initialization or after uninitialization.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulator/device.h"

namespace sim {

class Bench {
public:
    // keptGivesCapacity: a device whose image or kept module exists has the
    // capacity of its image, else of its module; the others flashBytes.
    explicit Bench(std::size_t flashBytes = kDefaultFlashBytes, bool nor = false, const std::string& imagePath = {},
                   bool keptGivesCapacity = false, const Keeping& keeping = {});

    bool initialized = false;
    int selected = 0;
    int devices = 1;
    // Why a flash image could not be read or saved, for the trace.
    std::vector<std::string> notes;

    std::size_t FlashBytes() const { return m_flashBytes; }
    Device& Selected() { return At(selected); }
    // Device index, made if it was never selected.
    Device& At(int index);
    void SetNor(bool nor);
    void SetEepromPage(std::size_t bytes);
    void SetI2CSlaves(const std::vector<std::uint16_t>& slaves);
    void SetFlashImage(const std::string& path);
    // The modules made from now on, and those made already, anew.
    void SetKeeping(const Keeping& keeping);
    const Keeping& Kept() const { return m_keeping; }
    // Every module's state to the disk.
    void Flush();

    std::int32_t Initialize();
    std::uint8_t UnInitialize();
    std::uint8_t SetDeviceIdx(std::uint16_t index);
    std::uint8_t GetICType(char* type);
    std::uint8_t GetBcdDevice(std::uint16_t* release);
    std::uint8_t GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId);
    std::int32_t GetFlashSize();
    std::uint8_t SetFlashSize(std::int32_t size);
    std::uint8_t SetWriteProtect(std::uint8_t protect);
    std::int32_t ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer);
    std::int32_t WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data);
    std::uint8_t EraseAll();
    std::uint8_t ReadASICRegister(std::uint32_t address, std::uint8_t* value);
    std::uint8_t WriteASICRegister(std::uint32_t address, std::uint8_t value);
    std::uint8_t ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width);
    std::uint8_t WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width);
    std::uint8_t ConfigureI2C(std::uint16_t slave, std::uint16_t param);
    std::uint8_t ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
    std::uint8_t WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data);

private:
    std::size_t m_flashBytes;
    bool m_nor;
    std::size_t m_eepromPage = kEepromBytes;
    std::vector<std::uint16_t> m_i2cSlaves = kDefaultI2CSlaves;
    std::string m_imagePath;
    bool m_keptGivesCapacity;
    Keeping m_keeping;
    std::map<int, std::unique_ptr<Device>> m_devices;

    std::string ImagePath(int index) const;
    std::size_t Capacity(int index) const;
    // The selected device's answer once initialized, else 0.
    template <typename Call>
    auto OnSelected(Call call) -> decltype(call(std::declval<Device&>())) {
        if (!initialized) return 0;
        return call(Selected());
    }
    // The same for a call that only reads the module's state: without its
    // lock, made again when a change came in between, under the lock after
    // a few such turns or when the state must be brought up to date first.
    // A program that may only read never holds the lock: its read is made
    // again, each time once the state is quiet, until one holds.
    template <typename Call>
    auto Reading(Call call) -> decltype(call(std::declval<Device&>())) {
        if (!initialized) return 0;
        Device& device = Selected();
        const bool readsOnly = device.ReadsOnly();
        for (int turn = 0; turn < (readsOnly ? 1000 : 3); ++turn) {
            const auto token = device.ReadBegin();
            if (!token && !readsOnly) break;
            if (!token) {
                if (!device.Begin(notes)) return 0;
                device.End();
                continue;
            }
            const std::size_t said = notes.size();
            const auto result = call(device);
            if (device.ReadHolds(*token)) return result;
            notes.resize(said);
        }
        return WithState(call);
    }
    // The same for a call that uses the module's state, under its lock; 0
    // when the state cannot be used.
    template <typename Call>
    auto WithState(Call call) -> decltype(call(std::declval<Device&>())) {
        if (!initialized) return 0;
        Device& device = Selected();
        if (!device.Begin(notes)) return 0;
        const auto result = call(device);
        device.End();
        return result;
    }
};

}  // namespace sim
