/*
 * Simulates one device of the bench. Its flash, EEPROM, controller and sensor registers, and the
 * register spaces of extra I2C slaves, are kept in a ModuleState held in memory or in a state
 * folder; the flash can instead come from an image file. Stored bytes change only through the
 * module's Write or Fill or the image's Store. Any error text is appended to the caller's notes,
 * and the call then returns 0. View and a power cycle bracket their module access with Begin and
 * End. A module whose stored flash differs from the capacity blocks flash access unless an image
 * is attached.
 */
#include "simulator/device.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::size_t kIdentityRegisters = 4;  // the controller's, read only
constexpr std::uint32_t kSensorIdAddress = 0x300A;
constexpr std::uint32_t kSensorIdBytes = 2;
constexpr std::size_t kSpaceBytes = 0x10000;

}  // namespace

// Device N reports release 0x0100 + N, so device 2 reads 0x0102. The state is attached before the
// image, and both report their errors to notes.
Device::Device(int index, std::size_t flashBytes, bool nor, const std::string& imagePath, const Keeping& keeping,
               std::vector<std::string>& notes)
    : nor(nor),
      bcdDevice(static_cast<std::uint16_t>(0x0100 + index)),
      m_index(index),
      m_capacity(flashBytes),
      m_flashSize(static_cast<std::int32_t>(flashBytes)) {
    AttachState(keeping, notes);
    AttachImage(imagePath, notes);
}

void Device::AttachImage(const std::string& path, std::vector<std::string>& notes) {
    // Dropping the old image first means an empty path leaves the flash to the module.
    m_image.reset();
    if (path.empty()) return;
    // The image buffer starts erased at full capacity before the file is read into it.
    m_imageFlash.assign(m_capacity, 0xFF);
    m_image = std::make_unique<FlashImage>(path, m_capacity);
    // A failed refresh is only noted; the image stays attached.
    if (auto error = m_image->Refresh(m_imageFlash)) notes.push_back(*error);
}

void Device::AttachState(const Keeping& keeping, std::vector<std::string>& notes) {
    m_module.reset();
    m_module = keeping.folder.empty()
                   ? std::make_unique<ModuleState>(m_capacity)
                   : std::make_unique<ModuleState>(keeping.folder, m_index, m_capacity, keeping.syncEachCall);
    // The power cycle runs only when asked, and only inside a successful Begin; a failed Begin is
    // noted and skips it.
    if (!keeping.powerCycle) return;
    if (Begin(notes)) {
        Kept(m_module->PowerCycle(), notes);
        End();
    }
}

bool Device::Begin(std::vector<std::string>& notes) {
    auto error = m_module->Begin();
    if (error) notes.push_back(*error);
    return !error;
}

void Device::End() { m_module->End(); }

void Device::Flush(std::vector<std::string>& notes) {
    if (auto error = m_module->Flush()) notes.push_back(*error);
}

// Records an error in notes and gives true when there was none; callers turn that into their 1 or
// 0.
bool Device::Kept(std::optional<std::string> error, std::vector<std::string>& notes) const {
    if (error) notes.push_back(*error);
    return !error;
}

const State& Device::View() {
    std::vector<std::string> ignored;
    // Errors from Begin are dropped here. An unusable module is shown as protected with erased
    // flash, and its EEPROM bytes keep what the last view held.
    const bool usable = Begin(ignored);
    m_view.flashSize = m_flashSize;
    m_view.writeProtected = !usable || m_module->Protected();
    // A flash mismatch is also shown as erased flash rather than failing.
    if (usable && !FlashMismatch()) {
        const std::uint8_t* flash = Flash();
        m_view.flash.assign(flash, flash + m_capacity);
    } else {
        m_view.flash.assign(m_capacity, 0xFF);
    }
    if (usable) std::memcpy(m_view.eeprom.data(), m_module->Bytes(Region::Eeprom), kEepromBytes);
    m_view.i2cSlave = m_i2cSlave;
    m_view.i2cAddressBytes = m_i2cAddressBytes;
    if (usable) End();
    return m_view;
}

std::uint8_t Device::AsicRegister(std::uint16_t address) const { return m_module->Bytes(Region::Asic)[address]; }

std::uint8_t Device::SensorRegister(std::uint16_t address) const { return m_module->Bytes(Region::Sensor)[address]; }

std::uint8_t Device::GetICType(char* type) {
    std::memcpy(type, icType.data(), icType.size());
    return 1;
}

std::uint8_t Device::GetBcdDevice(std::uint16_t* release) {
    *release = bcdDevice;
    return 1;
}

std::uint8_t Device::GetPIDVID(std::uint16_t* vendorId, std::uint16_t* productId) {
    *vendorId = this->vendorId;
    *productId = this->productId;
    return 1;
}

std::int32_t Device::GetFlashSize() { return m_flashSize; }

std::uint8_t Device::SetFlashSize(std::int32_t size) {
    // Accepted sizes run from 1 to the capacity; later flash transfers are clipped to this size.
    if (size <= 0 || static_cast<std::size_t>(size) > m_capacity) return 0;
    m_flashSize = size;
    return 1;
}

std::uint8_t Device::SetWriteProtect(std::uint8_t protect, std::vector<std::string>& notes) {
    return Kept(m_module->SetProtected(protect != 0), notes) ? 1 : 0;
}

std::optional<std::string> Device::FlashMismatch() const {
    // With an image attached the module's flash is not used, so only a module without one must
    // match the capacity. For example, a state folder made with 64 KiB mismatches when the
    // capacity is now 128 KiB.
    if (m_image || m_module->FlashBytes() == m_capacity) return std::nullopt;
    return "device " + std::to_string(m_index) + "'s module keeps a " + std::to_string(m_module->FlashBytes()) +
           "-byte flash, not one of " + std::to_string(m_capacity) + " bytes; delete " +
           ModuleState::FolderOf("", m_index).substr(1) + " in the state folder to start it anew";
}

const std::uint8_t* Device::Flash() const { return m_image ? m_imageFlash.data() : m_module->Bytes(Region::Flash); }

std::int32_t Device::ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer,
                               std::vector<std::string>& notes) {
    const auto size = static_cast<std::uint32_t>(m_flashSize);
    // A count above kMostFlashReadBytes fails the whole read instead of being clipped.
    if (count <= 0 || count > kMostFlashReadBytes || address >= size) return 0;
    // Kept gives false for a mismatch, so the read returns 0 with the message in notes.
    if (auto mismatch = FlashMismatch()) return Kept(mismatch, notes);
    // Another program may have written the image since; an image that cannot
    // be read fails the read rather than answer from an older flash.
    if (m_image) {
        if (auto error = m_image->Refresh(m_imageFlash)) {
            notes.push_back(*error + "; the flash is not read");
            return 0;
        }
    }
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    std::memcpy(buffer, Flash() + address, length);
    return static_cast<std::int32_t>(length);
}

std::int32_t Device::WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data,
                                std::vector<std::string>& notes) {
    const auto size = static_cast<std::uint32_t>(m_flashSize);
    // Protection is checked before any mismatch, so a protected device fails without a note.
    if (m_module->Protected() || count <= 0 || address >= size) return 0;
    const std::uint32_t length = std::min(static_cast<std::uint32_t>(count), size - address);
    // On NOR flash the written bytes are ANDed with the old ones.
    return ChangeFlash(address, std::vector<std::uint8_t>(data, data + length), nor, notes)
               ? static_cast<std::int32_t>(length)
               : 0;
}

std::uint8_t Device::EraseAll(std::vector<std::string>& notes) {
    if (m_module->Protected()) return 0;
    if (auto mismatch = FlashMismatch()) return Kept(mismatch, notes);
    // The whole capacity is erased, whatever the flash size.
    if (!m_image) return Kept(m_module->Fill(Region::Flash, 0, m_capacity, 0xFF), notes) ? 1 : 0;
    // With an image, the erase passes clearOnly as false, so every byte becomes 0xFF even on NOR
    // flash.
    return ChangeFlash(0, std::vector<std::uint8_t>(m_capacity, 0xFF), false, notes) ? 1 : 0;
}

bool Device::ChangeFlash(std::uint32_t address, std::vector<std::uint8_t> bytes, bool clearOnly,
                         std::vector<std::string>& notes) {
    // WriteFlash reaches here without its own mismatch check.
    if (auto mismatch = FlashMismatch()) return Kept(mismatch, notes);
    if (m_image) {
        auto error = m_image->Store(m_imageFlash, address, bytes, clearOnly);
        if (error) notes.push_back(*error + "; the flash is unchanged");
        return !error;
    }
    if (clearOnly)
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] &= Flash()[address + i];
    return Kept(m_module->Write(Region::Flash, address, bytes.data(), bytes.size()), notes);
}

std::uint8_t Device::ReadASICRegister(std::uint32_t address, std::uint8_t* value) {
    if (address > 0xFFFF) return 0;
    *value = m_module->Bytes(Region::Asic)[address];
    return 1;
}

std::uint8_t Device::WriteASICRegister(std::uint32_t address, std::uint8_t value, std::vector<std::string>& notes) {
    // The four identity registers, 0 to 3, refuse writes.
    if (address > 0xFFFF || address < kIdentityRegisters) return 0;
    return Kept(m_module->Write(Region::Asic, address, &value, 1), notes) ? 1 : 0;
}

bool Device::SensorWritable(std::uint32_t address) const {
    // Only 0x300A and 0x300B, the sensor id, are read only.
    return address < kSensorIdAddress || address >= kSensorIdAddress + kSensorIdBytes;
}

std::uint8_t Device::ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width) {
    if (width != 1 || address > 0xFFFF) return 0;
    *value = m_module->Bytes(Region::Sensor)[address];
    return 1;
}

std::uint8_t Device::WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width,
                                         std::vector<std::string>& notes) {
    if (width != 1 || address > 0xFFFF || !SensorWritable(address)) return 0;
    const auto byte = static_cast<std::uint8_t>(value);
    return Kept(m_module->Write(Region::Sensor, address, &byte, 1), notes) ? 1 : 0;
}

std::uint8_t Device::ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    // Param 0 or 1 selects one-byte register addresses and 2 selects two-byte ones. Any slave is
    // stored, and I2CReady decides at transfer time whether it answers.
    if (param > 2) return 0;
    m_i2cSlave = slave;
    m_i2cAddressBytes = param == 2 ? 2 : 1;
    return 1;
}

bool Device::I2CReady() const {
    // A slave answers only when it is configured and listed in i2cSlaves.
    return m_i2cSlave && std::find(i2cSlaves.begin(), i2cSlaves.end(), *m_i2cSlave) != i2cSlaves.end();
}

std::uint32_t Device::I2CRegister(std::uint32_t reg) const {
    return m_i2cAddressBytes == 2 ? reg & 0xFFFF : reg & 0xFF;
}

const std::uint8_t* Device::I2CSpace(std::size_t& size) const {
    // The EEPROM space is 256 bytes; the sensor and every extra slave have 64 KiB.
    size = *m_i2cSlave == kEepromSlave ? kEepromBytes : kSpaceBytes;
    if (*m_i2cSlave == kEepromSlave) return m_module->Bytes(Region::Eeprom);
    if (*m_i2cSlave == kSensorSlave) return m_module->Bytes(Region::Sensor);
    // An extra slave without a slot in the module gives a null space.
    const auto slot = m_module->SlotOf(*m_i2cSlave);
    return slot ? m_module->Bytes(Region::Slaves) + static_cast<std::size_t>(*slot) * kSpaceBytes : nullptr;
}

// Byte index of a write from start: within the page of start, wrapping to
// the page's beginning past its end.
std::uint32_t Device::EepromWriteAddress(std::uint32_t start, std::int32_t index) const {
    // Example with 16-byte pages: start 0x1E and index 3 give page base 0x10 and offset (0x0E + 3)
    // % 16 = 1, so 0x11. The page size must be at least 1.
    const auto page = static_cast<std::uint32_t>(eepromPage);
    const std::uint32_t first = start % kEepromBytes;
    return first - first % page + (first % page + static_cast<std::uint32_t>(index)) % page;
}

std::uint8_t Device::ReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    std::size_t size = 0;
    const std::uint8_t* space = I2CSpace(size);
    for (std::int32_t i = 0; i < count; ++i)
        buffer[i] = space ? space[(start + static_cast<std::uint32_t>(i)) % size] : 0;
    return 1;
}

// The write is one change of the slave's registers: those it writes, or
// the whole space when it wraps past the end (or a page of the EEPROM).
std::uint8_t Device::WriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data,
                                std::vector<std::string>& notes) {
    if (!I2CReady() || count <= 0) return 0;
    const std::uint32_t start = I2CRegister(reg);
    const bool eeprom = *m_i2cSlave == kEepromSlave, sensor = *m_i2cSlave == kSensorSlave;
    // Every target address, wrapped at 64 KiB, is checked before anything is written, so a write
    // touching the sensor id fails whole.
    if (sensor) {
        for (std::int32_t i = 0; i < count; ++i)
            if (!SensorWritable((start + static_cast<std::uint32_t>(i)) & 0xFFFF)) return 0;
    }
    const Region region = eeprom ? Region::Eeprom : sensor ? Region::Sensor : Region::Slaves;
    std::size_t base = 0;
    if (region == Region::Slaves) {
        int slot = 0;
        // A failed slot makes the write fail with the error in notes.
        if (!Kept(m_module->MakeSlot(*m_i2cSlave, slot), notes)) return 0;
        base = static_cast<std::size_t>(slot) * kSpaceBytes;
    }
    std::size_t size = 0;
    const std::uint8_t* space = I2CSpace(size);
    const auto length = static_cast<std::size_t>(count);
    // A non-EEPROM write that fits writes just its own bytes. EEPROM writes always take the path
    // below, so page wrapping applies.
    if (!eeprom && start + length <= size)
        return Kept(m_module->Write(region, base + start, data, length), notes) ? 1 : 0;
    // Otherwise the current space is copied, overlaid and written back whole. For example, a
    // 4-byte sensor write at 0xFFFE lands at 0xFFFE, 0xFFFF, 0 and 1 in one Write.
    std::vector<std::uint8_t> after(space, space + size);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t at = eeprom ? EepromWriteAddress(start, i) : start + static_cast<std::uint32_t>(i);
        after[at % size] = data[i];
    }
    return Kept(m_module->Write(region, base, after.data(), size), notes) ? 1 : 0;
}

}  // namespace sim
