// One simulated camera module: what it keeps while it is powered (its
// ModuleState, or an image file for its flash when one is named), its
// identity, what this program set on it (the flash size and the I2C
// configuration), and what each library function does to it once the
// library is initialized.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/control.h"
#include "simulator/flash_image.h"
#include "simulator/module_state.h"

namespace sim {

// Where the modules keep their state: a folder (empty: this program's
// memory), flushed after each change or only when asked.
struct Keeping {
    std::string folder;
    bool syncEachCall = false;
    bool powerCycle = false;  // the modules start freshly powered
};

class Device {
public:
    // imagePath empty: the flash is the module state's. Why an image or the
    // state could not be read goes to notes.
    Device(int index, std::size_t flashBytes, bool nor, const std::string& imagePath, const Keeping& keeping,
           std::vector<std::string>& notes);

    bool nor = false;
    std::array<char, 8> icType{'S', 'I', 'M', '1', '0', '0', '\0', '\0'};
    std::uint16_t bcdDevice;
    std::uint16_t vendorId = 0x1209;  // the test vendor id
    std::uint16_t productId = 0x0001;
    std::size_t eepromPage = kEepromBytes;
    std::vector<std::uint16_t> i2cSlaves = kDefaultI2CSlaves;  // those that answer

    void AttachImage(const std::string& path, std::vector<std::string>& notes);
    void AttachState(const Keeping& keeping, std::vector<std::string>& notes);

    // Around each call that uses the module's state: takes its lock and
    // brings it up to date; false (and why in notes) when it cannot be used.
    bool Begin(std::vector<std::string>& notes);
    void End();
    // The same for a call that only reads, without the lock (ModuleState).
    std::optional<std::uint64_t> ReadBegin() const { return m_module->ReadBegin(); }
    bool ReadHolds(std::uint64_t token) const { return m_module->ReadHolds(token); }
    bool ReadsOnly() const { return m_module->ReadsOnly(); }
    // The state on the disk; why not in notes.
    void Flush(std::vector<std::string>& notes);

    // What the module holds now, as control.h shows it.
    const State& View();
    std::uint8_t AsicRegister(std::uint16_t address) const;
    std::uint8_t SensorRegister(std::uint16_t address) const;

    std::uint8_t GetICType(char* type);
    std::uint8_t GetBcdDevice(std::uint16_t* release);
    std::uint8_t GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId);
    std::int32_t GetFlashSize();
    std::uint8_t SetFlashSize(std::int32_t size);
    // Each call that changes the module fails when the change cannot be
    // kept, and says why in notes; so does a read of an image that cannot
    // be read.
    std::uint8_t SetWriteProtect(std::uint8_t protect, std::vector<std::string>& notes);
    std::int32_t ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer,
                           std::vector<std::string>& notes);
    std::int32_t WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data,
                            std::vector<std::string>& notes);
    std::uint8_t EraseAll(std::vector<std::string>& notes);
    std::uint8_t ReadASICRegister(std::uint32_t address, std::uint8_t* value);
    std::uint8_t WriteASICRegister(std::uint32_t address, std::uint8_t value, std::vector<std::string>& notes);
    std::uint8_t ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width);
    std::uint8_t WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width,
                                     std::vector<std::string>& notes);
    std::uint8_t ConfigureI2C(std::uint16_t slave, std::uint16_t param);
    std::uint8_t ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
    std::uint8_t WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data,
                            std::vector<std::string>& notes);

private:
    int m_index;
    std::size_t m_capacity;
    // What this program set; the module keeps the rest.
    std::int32_t m_flashSize;
    std::optional<std::uint16_t> m_i2cSlave;
    std::uint16_t m_i2cAddressBytes = 1;
    std::unique_ptr<ModuleState> m_module;
    std::unique_ptr<FlashImage> m_image;
    std::vector<std::uint8_t> m_imageFlash;  // the image's bytes as last read
    State m_view;

    bool Kept(std::optional<std::string> error, std::vector<std::string>& notes) const;
    // Why the module's own flash cannot serve as this device's.
    std::optional<std::string> FlashMismatch() const;
    const std::uint8_t* Flash() const;
    bool ChangeFlash(std::uint32_t address, std::vector<std::uint8_t> bytes, bool clearOnly,
                     std::vector<std::string>& notes);
    bool SensorWritable(std::uint32_t address) const;
    bool I2CReady() const;
    std::uint32_t I2CRegister(std::uint32_t reg) const;
    // The register space of the configured slave and its size; nothing for
    // a slave the module keeps no registers of yet (all zero).
    const std::uint8_t* I2CSpace(std::size_t& size) const;
    std::uint32_t EepromWriteAddress(std::uint32_t start, std::int32_t index) const;
};

}  // namespace sim
