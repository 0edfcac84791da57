/*
 * Keeps the simulated devices in a map by index, each made by At from the capacity, image path,
 * keeping and NOR settings the bench holds at that moment. The setters change the bench's value
 * and push it to every device already made. Later devices take it in At. Each library call returns
 * 0 until Initialize. After that it runs on the selected device through OnSelected, Reading or
 * WithState, passing notes so a failure is recorded. UnInitialize flushes every device made.
 */
#include "simulator/module_bench.h"

#include "os/file.h"

namespace sim {

Bench::Bench(std::size_t flashBytes, bool nor, const std::string& imagePath, bool keptGivesCapacity,
             const Keeping& keeping)
    : m_flashBytes(flashBytes),
      m_nor(nor),
      m_imagePath(imagePath),
      m_keptGivesCapacity(keptGivesCapacity),
      m_keeping(keeping) {
    // Device 0 is made here so that Selected() has a device even before any SetDeviceIdx.
    At(0);
}

// Device N's image is beside device 0's, beside the file a link leads to.
std::string Bench::ImagePath(int index) const {
    // An empty path gives every device no image. Device 0 uses the path as given, while device 2,
    // say, gets the final path with ".2" added.
    if (m_imagePath.empty() || index == 0) return m_imagePath;
    return os::FinalPath(m_imagePath) + "." + std::to_string(index);
}

std::size_t Bench::Capacity(int index) const {
    // Without keptGivesCapacity, every device has flashBytes, whatever its image or kept module
    // holds.
    if (!m_keptGivesCapacity) return m_flashBytes;
    if (m_imagePath.empty()) {
        if (m_keeping.folder.empty()) return m_flashBytes;
        // The kept module's header gives the capacity. A missing module or an invalid capacity
        // falls back to flashBytes.
        return ModuleState::KeptCapacity(m_keeping.folder, index).value_or(m_flashBytes);
    }
    if (index == 0) return m_flashBytes;  // the environment took it from the image
    std::string error;
    // The device's own image file size is used only when the file exists and is a valid flash
    // capacity. Any error is ignored in favour of flashBytes.
    const auto stamp = os::StampOf(ImagePath(index), error);
    return stamp && stamp->exists && IsFlashCapacity(stamp->size) ? static_cast<std::size_t>(stamp->size)
                                                                  : m_flashBytes;
}

Device& Bench::At(int index) {
    // For a new index, operator[] inserts a null pointer, which the check below fills.
    auto& device = m_devices[index];
    if (!device) {
        device = std::make_unique<Device>(index, Capacity(index), m_nor, ImagePath(index), m_keeping, notes);
        // These are copied from the bench so that a device made after a setter call matches those
        // made before it.
        device->eepromPage = m_eepromPage;
        device->i2cSlaves = m_i2cSlaves;
    }
    return *device;
}

void Bench::SetNor(bool nor) {
    m_nor = nor;
    for (auto& [index, device] : m_devices) device->nor = nor;
}

void Bench::SetEepromPage(std::size_t bytes) {
    m_eepromPage = bytes;
    for (auto& [index, device] : m_devices) device->eepromPage = bytes;
}

void Bench::SetI2CSlaves(const std::vector<std::uint16_t>& slaves) {
    m_i2cSlaves = slaves;
    for (auto& [index, device] : m_devices) device->i2cSlaves = slaves;
}

void Bench::SetFlashImage(const std::string& path) {
    m_imagePath = path;
    // Each device is reattached with its own derived path, so device N follows the new image with
    // ".N".
    for (auto& [index, device] : m_devices) device->AttachImage(ImagePath(index), notes);
}

void Bench::SetKeeping(const Keeping& keeping) {
    m_keeping = keeping;
    // Every existing device reattaches its state under the new keeping.
    for (auto& [index, device] : m_devices) device->AttachState(keeping, notes);
}

void Bench::Flush() {
    for (auto& [index, device] : m_devices) device->Flush(notes);
}

std::int32_t Bench::Initialize() {
    // Always succeeds and touches no device.
    initialized = true;
    return 1;
}

std::uint8_t Bench::UnInitialize() {
    initialized = false;
    // The flag is cleared before the flush, so no call can reach a device while its state goes to
    // disk.
    Flush();
    return 1;
}

std::uint8_t Bench::SetDeviceIdx(std::uint16_t index) {
    // A rejected index returns 0 and leaves the selection unchanged. An accepted one has its
    // device made before it is selected.
    if (!initialized || index >= devices) return 0;
    At(index);
    selected = index;
    return 1;
}

std::uint8_t Bench::GetICType(char* type) {
    // Plain queries go through OnSelected, which takes no state lock.
    return OnSelected([&](Device& device) { return device.GetICType(type); });
}

std::uint8_t Bench::GetBcdDevice(std::uint16_t* release) {
    return OnSelected([&](Device& device) { return device.GetBcdDevice(release); });
}

std::uint8_t Bench::GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId) {
    return OnSelected([&](Device& device) { return device.GetPIDVID(vendorId, productId); });
}

std::int32_t Bench::GetFlashSize() {
    return OnSelected([](Device& device) { return device.GetFlashSize(); });
}

std::uint8_t Bench::SetFlashSize(std::int32_t size) {
    return OnSelected([&](Device& device) { return device.SetFlashSize(size); });
}

std::uint8_t Bench::SetWriteProtect(std::uint8_t protect) {
    // Changes go through WithState under the state's lock. The result is 0 if uninitialized or if
    // Begin fails.
    return WithState([&](Device& device) { return device.SetWriteProtect(protect, notes); });
}

std::int32_t Bench::ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    // Reads go through Reading, which retries without the lock and falls back to WithState.
    return Reading([&](Device& device) { return device.ReadFlash(address, count, buffer, notes); });
}

std::int32_t Bench::WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    return WithState([&](Device& device) { return device.WriteFlash(address, count, data, notes); });
}

std::uint8_t Bench::EraseAll() {
    return WithState([&](Device& device) { return device.EraseAll(notes); });
}

std::uint8_t Bench::ReadASICRegister(std::uint32_t address, std::uint8_t* value) {
    return Reading([&](Device& device) { return device.ReadASICRegister(address, value); });
}

std::uint8_t Bench::WriteASICRegister(std::uint32_t address, std::uint8_t value) {
    return WithState([&](Device& device) { return device.WriteASICRegister(address, value, notes); });
}

std::uint8_t Bench::ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width) {
    return Reading([&](Device& device) { return device.ReadSensorRegister(address, value, width); });
}

std::uint8_t Bench::WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width) {
    return WithState([&](Device& device) { return device.WriteSensorRegister(address, value, width, notes); });
}

std::uint8_t Bench::ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return OnSelected([&](Device& device) { return device.ConfigureI2C(slave, param); });
}

std::uint8_t Bench::ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    return Reading([&](Device& device) { return device.ReadFromI2C(reg, count, buffer); });
}

std::uint8_t Bench::WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return WithState([&](Device& device) { return device.WriteToI2C(reg, count, data, notes); });
}

}  // namespace sim
