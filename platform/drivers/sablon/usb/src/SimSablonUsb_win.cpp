#include "platform/drivers/sablon/usb/SimSablonUsb.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace {

// {328184C5-93E6-49B7-94B8-2ADA13AABB39}
const GUID kFx3Class = {0x328184C5, 0x93E6, 0x49B7, {0x94, 0xB8, 0x2A, 0xDA, 0x13, 0xAA, 0xBB, 0x39}};

constexpr LONG_PTR kStatusPending = 0x103;
constexpr LONG_PTR kStatusCancelled = static_cast<LONG_PTR>(0xC0000120UL);

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

void Complete(OVERLAPPED* overlapped, LONG_PTR status, unsigned long bytes)
{
    overlapped->Internal = static_cast<ULONG_PTR>(status);
    overlapped->InternalHigh = bytes;
    if (overlapped->hEvent)
        SetEvent(overlapped->hEvent);
}

}  // namespace

std::vector<uint8_t> SimPatternFrame(int width, int samples, bool twoBytes, int shift)
{
    std::vector<uint8_t> frame(static_cast<size_t>(samples) * (twoBytes ? 2 : 1));
    for (int i = 0; i < samples; ++i) {
        const int x = (width > 0 ? i % width : i) + shift;
        const int y = width > 0 ? i / width : 0;
        // Even rows green/red, odd rows blue/green, with a gentle ramp.
        const bool green = ((x + y) & 1) == 0;
        const int base = green ? 120 : (y & 1) == 0 ? 180 : 60;
        const int v = base + ((x + 2 * y) & 31);
        if (twoBytes) {
            const int v10 = v << 2 | ((x + y) & 3);
            frame[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(v10);
            frame[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(v10 >> 8);
        } else {
            frame[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        }
    }
    return frame;
}

uint16_t SimTestPicture(int row, int column)
{
    // Neighbours differ by 11 along a line and by 37 across lines; the
    // product term keeps a shifted window from matching anywhere else.
    return static_cast<uint16_t>((37 * row + 11 * column + ((row * column) >> 6)) & 0x3FF);
}

int SimSkippedLine(int index, int step) { return step <= 1 ? index : (index & ~1) * step + (index & 1); }

std::vector<uint8_t> SimTestPictureWindow(int row, int column, int width, int height, int step, bool twoBytes)
{
    const size_t bytes = twoBytes ? 2 : 1;
    std::vector<uint8_t> picture(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * bytes);
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t v = SimTestPicture(row + SimSkippedLine(y, step), column + SimSkippedLine(x, step));
            if (twoBytes) {
                picture[i++] = static_cast<uint8_t>(v);
                picture[i++] = static_cast<uint8_t>(v >> 8);
            } else {
                picture[i++] = static_cast<uint8_t>(v >> 2);
            }
        }
    }
    return picture;
}

// ---- USB 2 and LYR camera ---------------------------------------------------

CSimUsbCamera::CSimUsbCamera(const wchar_t* name, int index, int width, int height, bool lyr)
    : m_width(width), m_height(height), m_lyr(lyr)
{
    wchar_t path[300];
    std::swprintf(path, 300, L"\\\\.\\%ls-%d", name, index);
    m_path = path;
    // Vendor 0x5E4B, product 0x02C0, low bytes first.
    const uint8_t id[] = {0x4B, 0x5E, 0xC0, 0x02};
    std::memcpy(rom + 1, id, sizeof(id));
    pixelCount = static_cast<uint32_t>(width * height);
}

std::vector<std::vector<uint8_t>> CSimUsbCamera::Commands()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::vector<uint8_t>> packets;
    for (const SimDriverRequest& r : m_log)
        if (r.code == 0x222051 && r.pipe == 0)
            packets.push_back(r.data);
    return packets;
}

std::vector<SimDriverRequest> CSimUsbCamera::Log()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

void CSimUsbCamera::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

uint32_t CSimUsbCamera::CurrentPixelCount() const
{
    if (!m_lyr)
        return pixelCount;
    return static_cast<uint32_t>((fpga[0] & 0xFF) | (fpga[1] & 0xFF) << 8 | (fpga[2] & 0xFF) << 16 |
                                 static_cast<uint32_t>(fpga[3] & 0xFF) << 24);
}

bool CSimUsbCamera::TwoByteSamples() const { return m_lyr ? fpga[14] != 0 : transMode != 0; }

std::vector<uint8_t> CSimUsbCamera::Frame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return MakeFrame();
}

SimFrameLayout CSimUsbCamera::Layout()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_layout ? m_layout(*this) : SimFrameLayout{};
}

// A model camera sends the samples it was told to: the lead-in, then its
// picture lines with their blanking, then blanking up to the count. All
// blanking is black.
std::vector<uint8_t> CSimUsbCamera::MakeFrame() const
{
    const int samples = static_cast<int>(CurrentPixelCount());
    const bool twoBytes = TwoByteSamples();
    // The moving picture starts over every 4096 columns, far from where the
    // test picture's products would overflow.
    const int shift = static_cast<int>((static_cast<int64_t>(m_framesRead) * motion.load()) % 4096);
    if (!m_layout)
        return SimPatternFrame(m_width, samples, twoBytes, shift);
    const size_t bytes = twoBytes ? 2 : 1;
    std::vector<uint8_t> frame(static_cast<size_t>(samples) * bytes, 0);
    const SimFrameLayout l = m_layout(*this);
    for (int y = 0; y < l.height; ++y) {
        for (int x = 0; x < l.width; ++x) {
            const int64_t at = l.leadIn + static_cast<int64_t>(y) * l.linePitch + x;
            if (at < 0 || at >= samples)
                continue;
            const uint16_t v =
                SimTestPicture(l.row + SimSkippedLine(y, l.step), l.column + SimSkippedLine(x, l.step) + shift);
            if (twoBytes) {
                frame[2 * static_cast<size_t>(at)] = static_cast<uint8_t>(v);
                frame[2 * static_cast<size_t>(at) + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                frame[static_cast<size_t>(at)] = static_cast<uint8_t>(v >> 2);
            }
        }
    }
    if (m_frameHook)
        m_frameHook(*this, frame, twoBytes);
    return frame;
}

void CSimUsbCamera::Answer(const uint8_t* bytes, size_t count)
{
    // Every answer comes twice: a stale packet first, then the real one.
    m_answers.emplace_back(64, 0xCC);
    std::vector<uint8_t> real(64, 0);
    std::memcpy(real.data(), bytes, std::min<size_t>(count, 64));
    m_answers.push_back(real);
}

bool CSimUsbCamera::Command(const uint8_t* p)
{
    if (m_commandHook) {
        const int taken = m_commandHook(*this, p);
        if (taken >= 0)
            return taken == 1 || Fail(ERROR_INVALID_PARAMETER);
    }
    uint8_t answer[64] = {};
    switch (p[0]) {
    case 2: m_frameArmed = true; return true;
    case 4:
        if (wideWordRegisters) {
            wideRegisters[p[1] << 8 | p[2]] = static_cast<uint16_t>(p[3] << 8 | p[4]);
        } else if (wideByteRegisters) {
            wideRegisters[p[1] << 8 | p[2]] = p[3];
        } else if (byteRegisters) {
            for (int i = 1; i + 1 < 64 && (p[i] || p[i + 1]); i += 2)
                sensor[p[i]] = p[i + 1];
        } else {
            for (int i = 1; i + 2 < 64 && (p[i] || p[i + 1] || p[i + 2]); i += 3)
                sensor[p[i]] = static_cast<uint16_t>(p[i + 1] << 8 | p[i + 2]);
        }
        return true;
    case 6:
    case 39: return true;
    case 9: pixelCount = Le32(p + 1); return true;
    case 10: transMode = p[1]; return true;
    case 12:
        if (wideWordRegisters) {
            const uint16_t v = wideRegisters[p[1] << 8 | p[2]];
            answer[0] = static_cast<uint8_t>(v >> 8);
            answer[1] = static_cast<uint8_t>(v);
            Answer(answer, 2);
            return true;
        }
        if (wideByteRegisters) {
            answer[0] = static_cast<uint8_t>(wideRegisters[p[1] << 8 | p[2]]);
            Answer(answer, 1);
            return true;
        }
        for (int i = 0; i < 32; ++i) {
            const uint16_t v = sensor[(p[1] + i) & 255];
            if (byteRegisters) {
                answer[i] = static_cast<uint8_t>(v);
            } else {
                answer[2 * i] = static_cast<uint8_t>(v >> 8);
                answer[2 * i + 1] = static_cast<uint8_t>(v);
            }
        }
        Answer(answer, 64);
        return true;
    case 32:
        if (eepromAddressing)
            eeprom[(p[1] << 8 | p[2]) & 0x1FFF] = p[3];
        else
            rom[p[1]] = p[2];
        return true;
    case 33:
        answer[0] = eepromAddressing ? eeprom[(p[1] << 8 | p[2]) & 0x1FFF] : rom[p[1]];
        Answer(answer, 1);
        return true;
    case 35: halfClock = p[1]; return true;
    case 36:
        answer[0] = halfClock;
        Answer(answer, 1);
        return true;
    case 37: fpga[p[1]] = m_lyr ? p[2] : static_cast<uint16_t>(p[2] | p[3] << 8); return true;
    case 38:
        answer[0] = static_cast<uint8_t>(fpga[p[1]]);
        answer[1] = m_lyr ? 0 : static_cast<uint8_t>(fpga[p[1]] >> 8);
        Answer(answer, 2);
        return true;
    case 40: ioLines = p[1]; return true;
    case 41:
        answer[0] = ioLines;
        Answer(answer, 1);
        return true;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
}

bool CSimUsbCamera::ReadFrameData(uint8_t* out, unsigned long size, unsigned long* returned)
{
    if (!m_frameArmed)
        return Fail(ERROR_SEM_TIMEOUT);
    m_frameArmed = false;
    if (stallFrames)
        return Fail(ERROR_SEM_TIMEOUT);
    const std::vector<uint8_t> frame = MakeFrame();
    ++m_framesRead;
    const unsigned long n = std::min<unsigned long>(size, static_cast<unsigned long>(frame.size()));
    std::memcpy(out, frame.data(), n);
    *returned = n;
    return true;
}

bool CSimUsbCamera::Handle(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                           unsigned long* returned)
{
    std::unique_lock<std::mutex> lock(m_lock);
    *returned = 0;
    const uint32_t pipe = in && inSize >= 4 ? Le32(static_cast<uint8_t*>(in)) : 0xFFFFFFFF;
    auto* bytes = static_cast<uint8_t*>(out);
    if (keepLog) {
        SimDriverRequest entry{code, pipe, {}, outSize};
        if (code == 0x222051 && bytes)
            entry.data.assign(bytes, bytes + outSize);
        if (code == 0x2220A0 && in)
            entry.data.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + inSize);
        m_log.push_back(std::move(entry));
    }
    if (failCode != 0 && failCode == code)
        return Fail(ERROR_GEN_FAILURE);

    // A stalled frame read blocks for the driver's time-out, then fails.
    const bool frameRead = (code == 0x22204E && pipe == 2) || code == 0x2220A9 || code == 0x2220A6;
    if (frameRead && stallFrames && m_frameArmed) {
        m_stallRelease.wait_for(lock, std::chrono::milliseconds(timeoutMs));
        m_frameArmed = false;
        return Fail(ERROR_SEM_TIMEOUT);
    }

    // A paced camera has its next frame only when its frame time is over;
    // the wait lets other requests through meanwhile.
    if (frameRead && frameRate > 0 && m_frameArmed) {
        const auto now = std::chrono::steady_clock::now();
        if (m_nextFrameAt > now)
            while (m_stallRelease.wait_until(lock, m_nextFrameAt) != std::cv_status::timeout) {
            }
        const auto period = std::chrono::microseconds(1000000 / frameRate);
        m_nextFrameAt = std::max(m_nextFrameAt, now) + period;
    }

    switch (code) {
    case 0x222051: {  // to the camera: command packets on pipe 0 only
        if (pipe != 0 || !bytes || outSize == 0)
            return Fail(ERROR_INVALID_PARAMETER);
        uint8_t packet[64] = {};
        std::memcpy(packet, bytes, std::min<unsigned long>(outSize, 64));
        if (!Command(packet))
            return false;
        *returned = outSize;
        return true;
    }
    case 0x22204E:  // from the camera: answers on pipe 1, frames on pipe 2
        if (!bytes || outSize == 0)
            return Fail(ERROR_INVALID_PARAMETER);
        if (pipe == 1) {
            if (m_answers.empty())
                return Fail(ERROR_SEM_TIMEOUT);
            const std::vector<uint8_t> a = m_answers.front();
            m_answers.pop_front();
            const unsigned long n = std::min<unsigned long>(outSize, static_cast<unsigned long>(a.size()));
            std::memcpy(bytes, a.data(), n);
            *returned = n;
            return true;
        }
        if (pipe == 2)
            return ReadFrameData(bytes, outSize, returned);
        return Fail(ERROR_INVALID_PARAMETER);
    case 0x222035: m_streamPrepared = pipe == 2; return m_streamPrepared || Fail(ERROR_INVALID_PARAMETER);
    case 0x2220A9:
    case 0x2220A6: {
        if (pipe != 2 || !m_streamPrepared || !bytes)
            return Fail(ERROR_INVALID_PARAMETER);
        m_streamPrepared = false;
        return ReadFrameData(bytes, outSize, returned);
    }
    case 0x222031: m_streamPrepared = false; return true;
    case 0x2220A0: {
        if (!in || inSize != 44 || Le32(static_cast<uint8_t*>(in)) != 1)
            return Fail(ERROR_INVALID_PARAMETER);
        timeoutMs = static_cast<int>(Le32(static_cast<uint8_t*>(in) + 4));
        ++controlRequests;
        return true;
    }
    default: return Fail(ERROR_INVALID_FUNCTION);
    }
}

// ---- FX3 camera --------------------------------------------------------------

CSimFx3Camera::CSimFx3Camera(int serial, int width, int height)
    : payloadLength(static_cast<uint32_t>(width * height)), m_width(width), m_height(height)
{
    wchar_t path[200];
    std::swprintf(path, 200, L"\\\\?\\usb#vid_04b4&pid_00f1#sablon%04d#{328184c5-93e6-49b7-94b8-2ada13aabb39}", serial);
    m_path = path;
}

std::vector<SimDriverRequest> CSimFx3Camera::Log()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

void CSimFx3Camera::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

std::vector<uint32_t> CSimFx3Camera::BulkReads()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint32_t> sizes;
    for (const SimDriverRequest& r : m_log)
        if (r.code == 0x220024 && r.data.size() >= 38)
            sizes.push_back(Le32(r.data.data() + 34));
    return sizes;
}

std::vector<uint8_t> CSimFx3Camera::Payload()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return SimPatternFrame(m_width, static_cast<int>(payloadLength), false);
}

bool CSimFx3Camera::Vendor(uint8_t* request, unsigned long size, unsigned long* returned)
{
    if (size < 38 + 64 || Le16(request + 6) != size || Le32(request + 30) != 38 || request[13] != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    const uint8_t code = request[1];
    const uint16_t value = Le16(request + 2);
    const uint16_t index = Le16(request + 4);
    uint8_t* data = request + 38;
    switch (code) {
    case 0x30:
        if (request[0] != 0x40 || value > 64)
            return Fail(ERROR_INVALID_PARAMETER);
        if ((index & 0xFF) == 0x90 && model) {
            const bool wide = model->wideAddresses;
            if (value == (wide ? 2 : 1)) {
                m_sensorSelected = wide ? data[0] << 8 | data[1] : data[0];
            } else if (value == 3) {
                if (sensorWritesFailing > 0) {
                    --sensorWritesFailing;
                    return Fail(ERROR_GEN_FAILURE);
                }
                if (wide)
                    sensor[data[0] << 8 | data[1]] = data[2];
                else
                    sensor[data[0]] = static_cast<uint16_t>(data[1] << 8 | data[2]);
            }
        }
        if ((index & 0xFF) == 0x20 && model && model->wideValues) {
            if (value == 2) {
                m_sensorSelected = data[0] << 8 | data[1];
            } else if (value == 4) {
                if (sensorWritesFailing > 0) {
                    --sensorWritesFailing;
                    return Fail(ERROR_GEN_FAILURE);
                }
                sensor[data[0] << 8 | data[1]] = static_cast<uint16_t>(data[2] << 8 | data[3]);
            }
        }
        if ((index & 0xFF) == 0x30 && model && model->commandProcessor) {
            const std::vector<uint8_t> frame(data, data + value);
            commands.push_back(frame);
            if (!SimCommandFrameValid(frame))
                ++badCommands;
        }
        if ((index & 0xFF) == 0x40 && value == 3)
            fpga[data[0]] = data[2];
        if ((index & 0xFF) == 0x40 && value == 3 && model && model->fpgaRelay && data[0] == 0x50 && data[2] == 1)
            sensor[fpga[0x51] | fpga[0x52] << 8] = static_cast<uint16_t>(fpga[0x53] | fpga[0x54] << 8);
        else if ((index & 0xFF) == 0x40 && value == 1)
            m_selected = data[0];
        break;
    case 0x31:
        if (request[0] != 0xC0 || value > 64)
            return Fail(ERROR_INVALID_PARAMETER);
        std::memset(data, 0, 64);
        if ((index & 0xFF) == 0x41 && fpgaReadsFailing > 0) {
            --fpgaReadsFailing;
            return Fail(ERROR_GEN_FAILURE);
        }
        if ((index & 0xFF) == 0x41 && value >= 2)
            data[1] = fpga[m_selected];
        if ((index & 0xFF) == 0x21 && model && model->wideValues) {
            const uint16_t v = sensor.count(m_sensorSelected) ? sensor[m_sensorSelected] : 0;
            data[0] = static_cast<uint8_t>(v >> 8);
            data[1] = static_cast<uint8_t>(v);
        }
        if ((index & 0xFF) == 0x91 && model) {
            const uint16_t v = sensor.count(m_sensorSelected) ? sensor[m_sensorSelected] : 0;
            if (model->wideAddresses) {
                data[0] = static_cast<uint8_t>(v);
            } else {
                data[0] = static_cast<uint8_t>(v >> 8);
                data[1] = static_cast<uint8_t>(v);
            }
        }
        break;
    case 0x37:
    case 0xD0:
        if (request[0] != 0x40)
            return Fail(ERROR_INVALID_PARAMETER);
        if (model) {
            if (sensorWritesFailing > 0) {
                --sensorWritesFailing;
                return Fail(ERROR_GEN_FAILURE);
            }
            const int address = code == 0xD0 ? (value ? 0x8000 : 0) | (index & 0x7FFF) : index;
            timing[address] = Le32(data);
        }
        break;
    case 0xC0:
        if (request[0] != 0x40)
            return Fail(ERROR_INVALID_PARAMETER);
        ++openRequests;
        break;
    case 0xC2:
        if (request[0] != 0x42)
            return Fail(ERROR_INVALID_PARAMETER);
        ++frameRequests;
        m_phase = kHeader;
        m_payload = SimPatternFrame(m_width, static_cast<int>(payloadLength), false);
        if (model) {
            m_payload = ModelFrame();
            payloadLength = static_cast<uint32_t>(m_payload.size());
        }
        break;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    *returned = size;
    return true;
}

// What the command processor accepts: the length first, the fixed bytes,
// category and address repeated, a data count of 1, 2 or 4 and the sum of
// all bytes before the last one.
bool SimCommandFrameValid(const std::vector<uint8_t>& f)
{
    if (f.size() < 16 || f[0] != f.size())
        return false;
    const size_t n = f[8];
    if ((n != 1 && n != 2 && n != 4) || f.size() != 15 + n || f[9] != n + 5)
        return false;
    if (f[1] != 2 || f[2] != 7 || f[3] != 0x10 || f[7] != 0 || f[10] != 2 || f[11] != f[4] || f[12] != f[5] ||
        f[13] != f[6])
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < f.size(); ++i)
        sum += f[i];
    return static_cast<uint8_t>(sum) == f.back();
}

std::vector<std::pair<int, int>> CSimFx3Camera::SensorWrites()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<int, int>> writes;
    const bool wide = model && model->wideAddresses;
    int relay[5] = {};
    for (const SimDriverRequest& r : m_log) {
        if (model && model->fpgaRelay && r.code == 0x220020 && r.data.size() >= 41 && r.data[1] == 0x30 &&
            r.data[4] == 0x40 && r.data[2] == 3 && r.data[38] >= 0x50 && r.data[38] <= 0x54) {
            relay[r.data[38] - 0x50] = r.data[40];
            if (r.data[38] == 0x50 && r.data[40] == 1)
                writes.emplace_back(relay[1] | relay[2] << 8, relay[3] | relay[4] << 8);
        }
        if (model && model->wideValues && r.code == 0x220020 && r.data.size() >= 42 && r.data[1] == 0x30 &&
            r.data[4] == 0x20 && r.data[2] == 4) {
            const uint8_t* d = r.data.data() + 38;
            writes.emplace_back(d[0] << 8 | d[1], d[2] << 8 | d[3]);
        }
        if (r.code != 0x220020 || r.data.size() < 41 || r.data[1] != 0x30 || r.data[4] != 0x90 || r.data[2] != 3)
            continue;
        const uint8_t* d = r.data.data() + 38;
        if (wide)
            writes.emplace_back(d[0] << 8 | d[1], d[2]);
        else
            writes.emplace_back(d[0], d[1] << 8 | d[2]);
    }
    return writes;
}

std::vector<std::pair<int, uint32_t>> CSimFx3Camera::TimingWrites()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<int, uint32_t>> writes;
    for (const SimDriverRequest& r : m_log) {
        if (r.code != 0x220020 || r.data.size() < 42 || r.data[0] != 0x40 || (r.data[1] != 0xD0 && r.data[1] != 0x37))
            continue;
        const uint8_t* d = r.data.data();
        const int index = Le16(d + 4);
        const int address = d[1] == 0xD0 ? (Le16(d + 2) ? 0x8000 : 0) | (index & 0x7FFF) : index;
        writes.emplace_back(address, Le32(d + 38));
    }
    return writes;
}

void CSimFx3Camera::PowerCycle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::memset(fpga, 0, sizeof fpga);
    sensor.clear();
    timing.clear();
    if (!model)
        return;
    for (const auto& [address, value] : model->sensor)
        sensor[address] = value;
    for (const auto& [address, value] : model->fpga)
        fpga[address] = value;
}

// The camera lays its picture into the frame the FPGA was told about: the
// window the sensor registers give, padded with zeros to the full line and
// frame, or the uniform brightness of the scene.
std::vector<uint8_t> CSimFx3Camera::ModelFrame() const
{
    const int line = fpga[0x44] | fpga[0x45] << 8;
    const int height = fpga[0x40] | fpga[0x41] << 8;
    const bool twoBytes = fpga[0x3C] == 2;
    const size_t bytes = twoBytes ? 2 : 1;
    std::vector<uint8_t> frame(static_cast<size_t>(line) * height * bytes);
    if (light >= 0) {
        const double level = light * (model->exposure ? model->exposure(*this) : 1.0);
        const int v = static_cast<int>(std::min(255.0, std::max(0.0, level)));
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(twoBytes ? (i % 2 ? v >> 6 : v << 2) : v);
        return frame;
    }
    if (!model->layout)
        return frame;
    const SimFrameLayout l = model->layout(*this);
    const std::vector<uint8_t> picture = SimTestPictureWindow(l.row, l.column, l.width, l.height, l.step, twoBytes);
    const int pitch = l.linePitch > 0 ? l.linePitch : line;
    for (int y = 0; y < l.height; ++y) {
        const size_t at = (static_cast<size_t>(l.leadIn) + static_cast<size_t>(y) * pitch) * bytes;
        const size_t n = static_cast<size_t>(std::min(l.width, pitch)) * bytes;
        if (at + n > frame.size())
            break;
        std::memcpy(frame.data() + at, picture.data() + static_cast<size_t>(y) * l.width * bytes, n);
    }
    return frame;
}

bool CSimFx3Camera::Bulk(uint8_t* request, unsigned long size, unsigned long* returned, OVERLAPPED* overlapped)
{
    const uint32_t n = Le32(request + 34);
    if (size < 38 || request[0] != 0x80 || request[1] != 0x33 || request[13] != 0x81 || size != 38 + n ||
        Le16(request + 6) != static_cast<uint16_t>(38 + n) || !overlapped)
        return Fail(ERROR_INVALID_PARAMETER);
    if (stallBulk) {
        overlapped->Internal = static_cast<ULONG_PTR>(kStatusPending);
        m_pending = overlapped;
        m_pendingData = request + 38;
        m_pendingBytes = n;
        return Fail(ERROR_IO_PENDING);
    }
    uint8_t* data = request + 38;
    uint32_t count = 0;
    if (m_phase == kHeader) {
        if (n < 64)
            return Fail(ERROR_INVALID_PARAMETER);
        std::memset(data, 0, 64);
        data[0] = frameFlag;
        PutLe32(data + 16, payloadLength + announceExtra);
        const uint32_t number = repeatFrameNumber.exchange(false) ? m_lastNumber : nextFrameNumber++;
        m_lastNumber = number;
        PutLe32(data + 32, number);
        count = 64;
        m_phase = payloadLength ? kPayload : kIdle;
        m_sent = 0;
    } else if (m_phase == kPayload) {
        count = std::min<uint32_t>(n, payloadLength - m_sent);
        std::memcpy(data, m_payload.data() + m_sent, count);
        m_sent += count;
        if (m_sent == payloadLength)
            m_phase = kIdle;
    } else {
        return Fail(ERROR_SEM_TIMEOUT);
    }
    *returned = 38 + count;
    if (pendingCompletions) {
        Complete(overlapped, 0, 38 + count);
        return Fail(ERROR_IO_PENDING);
    }
    Complete(overlapped, 0, 38 + count);
    return true;
}

bool CSimFx3Camera::Handle(unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                           unsigned long* returned, OVERLAPPED* overlapped)
{
    std::lock_guard<std::mutex> lock(m_lock);
    *returned = 0;
    SimDriverRequest entry{code, 0, {}, outSize};
    if (in)
        entry.data.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + inSize);
    m_log.push_back(entry);
    if (failCode != 0 && failCode == code)
        return Fail(ERROR_GEN_FAILURE);
    auto* request = static_cast<uint8_t*>(in);
    switch (code) {
    case 0x220020: {
        if (!request || in != out || inSize != outSize)
            return Fail(ERROR_INVALID_PARAMETER);
        const bool ok = Vendor(request, inSize, returned);
        if (overlapped)
            Complete(overlapped, ok ? 0 : kStatusCancelled, *returned);
        return ok;
    }
    case 0x220024:
        if (!request || in != out || inSize != outSize)
            return Fail(ERROR_INVALID_PARAMETER);
        return Bulk(request, inSize, returned, overlapped);
    case 0x220044:
        if (!request || inSize != 1)
            return Fail(ERROR_INVALID_PARAMETER);
        ++aborts;
        if (request[0] == 0x81 && m_pending) {
            if (holdAborts) {
                m_held = m_pending;
                m_heldData = m_pendingData;
                m_heldBytes = m_pendingBytes;
            } else {
                Complete(m_pending, kStatusCancelled, 0);
            }
            m_pending = nullptr;
        }
        if (overlapped)
            Complete(overlapped, 0, 0);
        return true;
    case 0x220030:
        ++resetRequests;
        if (overlapped)
            Complete(overlapped, 0, 0);
        return true;
    default: return Fail(ERROR_INVALID_FUNCTION);
    }
}

bool CSimFx3Camera::HasHeldAbort()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held != nullptr;
}

// What a driver does when the cancelled transfer finally ends: data that
// was still on its way lands in the caller's buffer, then the record and
// its event are completed.
void CSimFx3Camera::CompleteHeldAbort(uint8_t lateBytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_held)
        return;
    std::memset(m_heldData, lateBytes, m_heldBytes);
    Complete(m_held, kStatusCancelled, 0);
    m_held = nullptr;
}

void CSimFx3Camera::ForgetHeldAbort()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = nullptr;
}

// ---- the driver ----------------------------------------------------------------

CSimSablonDriver::CSimSablonDriver() { SetSablonDriverAccess(this); }

CSimSablonDriver::~CSimSablonDriver()
{
    SetSablonDriverAccess(nullptr);
    for (auto& camera : m_usb)
        camera->m_stallRelease.notify_all();
}

CSimUsbCamera& CSimSablonDriver::AddUsbCamera(const wchar_t* name, int index, int width, int height, bool lyr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_usb.push_back(std::make_unique<CSimUsbCamera>(name, index, width, height, lyr));
    return *m_usb.back();
}

CSimUsbCamera& CSimSablonDriver::AddUsbModel(int type, int index)
{
    const SimUsbModelProfile* profile = SimUsbProfile(type);
    if (!profile)
        throw std::invalid_argument("no camera profile for this type id");
    CSimUsbCamera& camera = AddUsbCamera(profile->driver, index, 0, 0, profile->lyr);
    auto lock = camera.Lock();
    camera.m_layout = profile->layout;
    camera.wideWordRegisters = profile->wideWordRegisters;
    if (const SimUsbModelHooks* hooks = SimUsbHooks(type)) {
        camera.m_commandHook = hooks->command;
        camera.m_frameHook = hooks->frame;
    }
    camera.sensor[0] = profile->chipVersion;
    for (const auto& [address, value] : profile->sensor)
        camera.sensor[address] = value;
    for (const auto& [address, value] : profile->fpga)
        camera.fpga[address] = value;
    for (const auto& [address, value] : profile->rom)
        camera.rom[address] = value;
    for (const auto& [address, value] : profile->wide)
        camera.wideRegisters[address] = value;
    const std::vector<std::pair<int, uint8_t>> wide = SimUsbWideRegisters(type);
    camera.wideByteRegisters = !wide.empty();
    for (const auto& [address, value] : wide)
        camera.wideRegisters[address] = value;
    return camera;
}

namespace {

// The 1280x1024 sensor family wakes showing its whole frame, with the
// trigger and mirror off, the black-level threshold on and bits set beside
// the ones the models change, so that tests see those survive.
std::vector<std::pair<uint8_t, uint16_t>> Sensor1280PowerOn(int width, int height)
{
    return {
        {1, 12},
        {2, 20},
        {3, static_cast<uint16_t>(height - 1)},
        {4, static_cast<uint16_t>(width - 1)},
        {9, 1049},
        {30, 0x4006},
        {32, 0x0440},
        {53, 14},
        {95, 0x0281},
    };
}

// The family's sensor reads the window that registers 1-4 give (first row
// and column behind the dark margins of 12 rows and 20 columns, then rows
// and columns less one), skipping to every 8th, 4th or 2nd row and column
// when the skip fields of registers 30 and 32 are all ones. The camera
// starts a frame with 241 samples of lead-in and pads every line with 244
// samples of blanking; a line is never shorter than 553 samples.
SimFrameLayout Sensor1280Layout(const CSimUsbCamera& c)
{
    const int r30 = c.sensor[30], r32 = c.sensor[32];
    SimFrameLayout l;
    l.step = (r30 & 0x30) == 0x30 ? 8 : (r30 & 0x0C) == 0x0C ? 4 : (r32 & 0x18) == 0x18 ? 2 : 1;
    l.width = (c.sensor[4] + 1) / l.step;
    l.height = (c.sensor[3] + 1) / l.step;
    l.linePitch = std::max(l.width + 244, 553);
    l.leadIn = 241;
    l.row = c.sensor[1] - 12;
    l.column = c.sensor[2] - 20;
    return l;
}

constexpr uint16_t kSensor1280Version = 0x1410;

// The 1600x1200 sensor reads its window and skips as the 1280x1024 one
// does; its lines carry 358 samples of blanking, never fewer than 617
// samples a line, after 321 samples of lead-in.
SimFrameLayout Sensor2MLayout(const CSimUsbCamera& c)
{
    SimFrameLayout l = Sensor1280Layout(c);
    l.linePitch = std::max(l.width + 358, 617);
    l.leadIn = 321;
    return l;
}

constexpr uint16_t kSensor2MVersion = 0x1600;

// The 2048x1536 sensor: skip fields in bits 2-0 of registers 34 and 35
// (1, 3 or 7 for every 2nd, 4th or 8th row and column), a window behind
// dark margins that grow with the skip, lines of 413 samples of blanking
// (one more for odd widths, never fewer than 649 samples a line) after 388
// samples of lead-in.
SimFrameLayout Sensor3MLayout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    const int field = c.sensor[34] & 7;
    l.step = field == 7 ? 8 : field == 3 ? 4 : field == 1 ? 2 : 1;
    l.width = (c.sensor[4] + 1) / l.step;
    l.height = (c.sensor[3] + 1) / l.step;
    l.linePitch = l.width <= 235 ? 649 : l.width + 413 + (l.width & 1);
    l.leadIn = 388;
    l.row = c.sensor[1] - 2 * l.step - 18;
    l.column = c.sensor[2] - 2 * l.step - 30;
    return l;
}

// The 2560x1920 sensor: the same skip fields, a window behind 54 dark rows
// and 16 dark columns, lines of 16 samples of blanking beyond the lead-in
// (46 more when skipping to every 8th), and a lead-in of 608 samples on the
// first chip and on revision 7, else 884.
SimFrameLayout Sensor5MLayout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    const int field = c.sensor[34] & 7;
    l.step = field == 7 ? 8 : field == 3 ? 4 : field == 1 ? 2 : 1;
    l.width = (c.sensor[4] + 1) / l.step;
    l.height = (c.sensor[3] + 1) / l.step;
    l.leadIn = c.sensor[0] == 0x1800 || ((c.sensor[253] >> 5) & 0x3F) == 7 ? 608 : 884;
    l.linePitch = l.width + l.leadIn + 16 + (l.step == 8 ? 46 : 0);
    l.row = c.sensor[1] - 54;
    l.column = c.sensor[2] - 16;
    return l;
}

const std::vector<std::pair<uint8_t, uint16_t>> kSensor5MPowerOn = {
    {1, 54}, {2, 16}, {3, 1919}, {4, 2559}, {9, 100}, {30, 0x4006}, {32, 0x0040}, {34, 0}, {35, 0}, {253, 0x00A0},
};

const std::vector<std::pair<uint8_t, uint16_t>> kSensor3MPowerOn = {
    {1, 20}, {2, 32}, {3, 1535}, {4, 2047}, {9, 1049}, {30, 0x4006}, {32, 0x0440}, {34, 0x0030}, {35, 0x0030},
};

// The 752x480 family wakes free-running with automatic gain and exposure
// on, mirrors and binning off, and a window of the whole 640x480 frame.
const std::vector<std::pair<uint8_t, uint16_t>> kSensor752PowerOn = {
    {1, 0},    {2, 0},       {3, 488},     {4, 642}, {5, 43},      {7, 904},
    {11, 480}, {13, 0x0300}, {32, 0x0011}, {53, 16}, {71, 0x8080}, {175, 3},
};

int Sensor752Binning(const CSimUsbCamera& c)
{
    const int bits = c.sensor[13] & 0x0F;
    return bits == 0x5 ? 2 : bits == 0xA ? 4 : 1;
}

// Q009's camera: registers 1-4 are first column, first row, rows and
// columns read (two columns and eight rows beyond the picture), register 5
// the blanking a line; the frame starts with four lines and 23 samples
// less than the blanking of lead-in. Binned, it reads the 648x488 window
// and every line and the lead-in shrink with the factor.
SimFrameLayout Sensor752LayoutQ009(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.step = Sensor752Binning(c);
    l.row = c.sensor[2];
    l.column = c.sensor[1];
    l.linePitch = (c.sensor[4] + c.sensor[5]) / l.step;
    if (l.step == 1) {
        l.width = c.sensor[4] - 2;
        l.height = c.sensor[3] - 8;
        l.leadIn = c.sensor[5] - 23 + 4 * l.linePitch;
    } else {
        l.width = (c.sensor[4] - 8) / l.step;
        l.height = (c.sensor[3] - 8) / l.step;
        l.leadIn = l.step == 2 ? 23 + 2 * l.linePitch : 7;
    }
    return l;
}

// Q010's camera takes the picture's columns plus eight in register 3 and
// its lines plus six in register 4; lines of 550 samples and more carry 88
// of blanking, shorter ones are padded to a fixed line.
SimFrameLayout Sensor752LayoutQ010(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.step = Sensor752Binning(c);
    l.row = c.sensor[2];
    l.column = c.sensor[1];
    l.width = c.sensor[3] - 8;
    l.height = c.sensor[4] - 6;
    if (l.width >= 550) {
        l.linePitch = l.width + 88;
        l.leadIn = 56;
    } else if (l.step == 1) {
        l.linePitch = 640;
        l.leadIn = 610 - l.width;
    } else {
        l.linePitch = l.step == 2 ? 364 : 182;
        l.leadIn = l.step == 2 ? 22 : 7;
    }
    return l;
}

// The fixed-frame cameras: Q036 sends the frame on its side in lines of
// 480 after 71 lines of lead-in, Q038 the whole frame in lines of 846.
SimFrameLayout Sensor752LayoutQ036(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.width = 480;
    l.height = 752;
    l.linePitch = 480;
    l.leadIn = 34080;
    return l;
}

SimFrameLayout Sensor752LayoutQ038(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.width = 752;
    l.height = 480;
    l.linePitch = 846;
    return l;
}

constexpr uint16_t kSensor752Version = 0x1311;

// The 1280x720 camera always reads its whole frame: lines of 240 samples
// of blanking after the picture, 240 samples of lead-in.
SimFrameLayout Sensor720Layout(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.width = 1280;
    l.height = 720;
    l.linePitch = 1520;
    l.leadIn = 240;
    return l;
}

int Wide(const CSimUsbCamera& c, int address)
{
    const auto at = c.wideRegisters.find(address);
    return at == c.wideRegisters.end() ? 0 : at->second;
}
int Wide16(const CSimUsbCamera& c, int address) { return Wide(c, address) << 8 | Wide(c, address + 1); }

// The 752 x 480 sensor of Q063 and Q099 wakes showing its whole frame,
// mirrors off, automatic gain and exposure off, and bits set beside the
// ones the models change, so that tests see those survive.
std::vector<std::pair<uint8_t, uint16_t>> Sensor752PowerOn()
{
    return {{1, 1}, {2, 4}, {3, 480}, {4, 752}, {13, 0x0330}, {32, 0x01C0}, {53, 0x0120}, {71, 0x0080}, {175, 0x000C}};
}

// The window starts of registers 1 and 2 count from the far edges of the
// sensor, behind one dark column and four dark rows; the read mode's
// binning field (5 two-fold, 10 four-fold) takes every second or fourth
// row and column.
SimFrameLayout Sensor752Layout(const CSimUsbCamera& c)
{
    const int binning = c.sensor[13] & 0xF;
    const int factor = binning == 5 ? 2 : binning == 10 ? 4 : 1;
    const int w = c.sensor[4], h = c.sensor[3];
    SimFrameLayout l;
    l.step = factor;
    l.width = l.linePitch = w / factor;
    l.height = h / factor;
    l.column = 752 - w - (c.sensor[1] - 1);
    l.row = 480 - h - (c.sensor[2] - 4);
    return l;
}

// The Q115 sensor sends the output window of 0x3208-0x320B; the camera's
// logic drops four columns at either edge of every line.
SimFrameLayout LyrQ115Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.width = std::max(Wide16(c, 0x3208) - 8, 0);
    l.height = Wide16(c, 0x320A);
    l.linePitch = l.width;
    l.column = 4;
    return l;
}

// The Q114 sensor always sends its 400 x 400 frame.
SimFrameLayout LyrQ114Layout(const CSimUsbCamera&)
{
    SimFrameLayout l;
    l.width = l.linePitch = l.height = 400;
    return l;
}

// The Q113 sensor sends the window of 0x4200-0x4207: first column, first
// row, width, height.
SimFrameLayout LyrQ113Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.column = Wide16(c, 0x4200);
    l.row = Wide16(c, 0x4202);
    l.width = l.linePitch = Wide16(c, 0x4204);
    l.height = Wide16(c, 0x4206);
    return l;
}

uint16_t WideRegister(const CSimUsbCamera& c, int address)
{
    const auto found = c.wideRegisters.find(address);
    return found == c.wideRegisters.end() ? 0 : found->second;
}

// The 3856x2764 sensor sends the output size of registers 0x034C and
// 0x034E in lines as long as register 0x0342 says, after two such lines and
// five samples; its window starts 40 columns and 8 rows into the array, and
// the binning modes of register 0x3040 read every 2nd or 4th row and column.
SimFrameLayout Sensor4MLayout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    const int mode = WideRegister(c, 0x3040) & 0x3FF;
    l.step = mode == 0x2C3 ? 2 : mode == 0x3C7 ? 4 : 1;
    l.width = WideRegister(c, 0x034C);
    l.height = WideRegister(c, 0x034E);
    l.linePitch = WideRegister(c, 0x0342);
    l.leadIn = 2 * l.linePitch + 5;
    l.column = WideRegister(c, 0x0344) - 40;
    l.row = WideRegister(c, 0x0346) - 8;
    return l;
}

// The 3488x2616 sensor counts its line length register in half samples,
// skips rows and columns by the increments of 0x0382 (3 for every 2nd, 7
// for every 4th) and starts its window 8 columns and rows in.
SimFrameLayout Sensor3488Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.step = (WideRegister(c, 0x0382) + 1) / 2;
    if (l.step < 1)
        l.step = 1;
    l.width = WideRegister(c, 0x034C);
    l.height = WideRegister(c, 0x034E);
    l.linePitch = WideRegister(c, 0x0342) / 2;
    l.leadIn = 2 * l.linePitch + 5;
    l.column = WideRegister(c, 0x0344) - 8;
    l.row = WideRegister(c, 0x0346) - 8;
    return l;
}

// The 4384x3288 sensor counts its line length register in half samples
// too; its window starts 24 columns in, and its binning modes in the low
// bits of 0x3040 read every 2nd or 4th row and column. The picture follows
// five samples of lead-in.
SimFrameLayout Sensor4384Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    const int mode = WideRegister(c, 0x3040) & 0x1FF;
    l.step = mode == 0x0C3 ? 2 : mode == 0x1C7 ? 4 : 1;
    l.width = WideRegister(c, 0x034C);
    l.height = WideRegister(c, 0x034E);
    l.linePitch = WideRegister(c, 0x0342) / 2;
    l.leadIn = 5;
    l.column = WideRegister(c, 0x0344) - 24;
    l.row = WideRegister(c, 0x0346);
    return l;
}

// The large 16-bit sensors wake with the trigger and mirrors off and bits
// beside them set, so that tests see those survive.
const std::vector<std::pair<uint16_t, uint16_t>> kSensor16PowerOn = {
    {0x0100, 0x0000}, {0x301A, 0x10DC}, {0x3040, 0x0241}, {0x305E, 0x10C0}, {0x3160, 0x0100},
};

// The LYR cameras send their picture lines back to back, with no lead-in
// or blanking.
template <SimFrameLayout (*Layout)(const CSimUsbCamera&)>
SimFrameLayout LyrPacked(const CSimUsbCamera& c)
{
    SimFrameLayout l = Layout(c);
    l.leadIn = 0;
    l.linePitch = l.width;
    return l;
}

// The 16-bit-word sensors of the LYR models send the output size of
// 0x034C x 0x034E from the window start of 0x0344 and 0x0346, behind dark
// margins of `Columns` and `Rows`; the binning modes in the low bits of
// 0x3040 read every 2nd or 4th row and column.
template <int Columns, int Rows>
SimFrameLayout LyrWideLayout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    const int mode = WideRegister(c, 0x3040) & 0x1FF;
    l.step = mode == 0x0C3 ? 2 : mode == 0x1C7 ? 4 : 1;
    l.width = l.linePitch = WideRegister(c, 0x034C);
    l.height = WideRegister(c, 0x034E);
    l.column = WideRegister(c, 0x0344) - Columns;
    l.row = WideRegister(c, 0x0346) - Rows;
    return l;
}

// Q069's sensor skips by the increments of 0x0382 (3 every 2nd, 7 every
// 4th row and column) behind margins of 8.
SimFrameLayout LyrQ069Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l = LyrWideLayout<8, 8>(c);
    l.step = std::max((WideRegister(c, 0x0382) + 1) / 2, 1);
    return l;
}

// Q086's sensor always reads its whole 1280 x 960 array, skipping by the
// increment of 0x30A6.
SimFrameLayout LyrQ086Layout(const CSimUsbCamera& c)
{
    SimFrameLayout l;
    l.step = std::max((WideRegister(c, 0x30A6) + 1) / 2, 1);
    l.width = l.linePitch = 1280 / l.step;
    l.height = 960 / l.step;
    return l;
}

// Q068's sensor takes its window as bytes: width in 25 and 26 (bits 0-2),
// height in 26 (bits 4-7) and 27, first column in 22 and 23 (bits 0-2),
// first row in 23 (bits 4-7) and 24.
SimFrameLayout LyrQ068Layout(const CSimUsbCamera& c)
{
    auto r = [&c](int address) {
        const auto found = c.registerFile.find(address);
        return found == c.registerFile.end() ? 0 : static_cast<int>(found->second);
    };
    SimFrameLayout l;
    l.width = l.linePitch = r(25) | (r(26) & 7) << 8;
    l.height = (r(26) >> 4) | (r(27) & 0x7F) << 4;
    l.column = r(22) | (r(23) & 7) << 8;
    l.row = (r(23) >> 4) | (r(24) & 0x7F) << 4;
    return l;
}

const std::vector<std::pair<uint16_t, uint16_t>> kLyrWidePowerOn = {
    {0x0100, 0x0000}, {0x0302, 0x0001}, {0x301A, 0x10DC}, {0x3040, 0x0241}, {0x305E, 0x10C0},
};

const SimUsbModelProfile kUsbProfiles[] = {
    {13, L"ZucamQ013", false, kSensor1280Version, Sensor1280PowerOn(1280, 1024), {}, {{8, 0x13}}, Sensor1280Layout},
    {14, L"VelVozQ014", false, kSensor1280Version, Sensor1280PowerOn(1280, 1024), {}, {{8, 0x14}}, Sensor1280Layout},
    {73, L"VelVozQ073", false, kSensor1280Version, Sensor1280PowerOn(1328, 1048), {}, {{8, 0x73}}, Sensor1280Layout},
    {88, L"VelVozQ088", false, kSensor1280Version, Sensor1280PowerOn(1280, 1024), {}, {{8, 0x88}}, Sensor1280Layout},
    // Three bytes a pixel, laid out by its hook.
    {34,
     L"ZucamQ034",
     false,
     kSensor1280Version,
     Sensor1280PowerOn(1440, 1080),
     {},
     {{8, 0x34}},
     [](const CSimUsbCamera&) { return SimFrameLayout{}; }},
    {9, L"VelVozQ009", false, kSensor752Version, kSensor752PowerOn, {}, {{5, 1}, {8, 0x09}}, Sensor752LayoutQ009},
    {10, L"ZucamQ010", false, kSensor752Version, kSensor752PowerOn, {}, {{5, 1}, {8, 0x10}}, Sensor752LayoutQ010},
    {36, L"VelVozQ036", false, kSensor752Version, kSensor752PowerOn, {}, {{5, 1}, {8, 0x36}}, Sensor752LayoutQ036},
    {38, L"VelVozQ009", false, kSensor752Version, kSensor752PowerOn, {}, {{5, 1}, {8, 0x38}}, Sensor752LayoutQ038},
    {24, L"ZucamQ024", false, kSensor2MVersion, Sensor1280PowerOn(1600, 1200), {}, {{8, 0x24}}, Sensor2MLayout},
    {31, L"VelVozQ031", false, kSensor2MVersion, Sensor1280PowerOn(1600, 1200), {}, {{8, 0x31}}, Sensor2MLayout},
    {26, L"ZucamQ026", false, 0x1621, kSensor3MPowerOn, {}, {{8, 0x26}}, Sensor3MLayout},
    {28, L"ZucamQ028", false, 0x1800, kSensor5MPowerOn, {}, {{8, 0x28}}, Sensor5MLayout},
    {46, L"VelVozQ046", false, 0x1621, kSensor3MPowerOn, {}, {{8, 0x46}}, Sensor3MLayout},
    {87, L"ZucamQ087", false, 0, {}, {{15, 2}}, {{8, 0x87}}, Sensor720Layout, true},
    {63, L"ZucamQ063LYR", true, 0x1313, Sensor752PowerOn(), {}, {{5, 1}, {8, 63}}, Sensor752Layout},
    {99, L"ZucamQ099LYR", true, 0x1324, Sensor752PowerOn(), {}, {{5, 1}, {8, 99}}, Sensor752Layout},
    {113, L"ZucamQ113", true, 0, {}, {}, {{8, 113}}, LyrQ113Layout},
    {114, L"ZucamQ114", true, 0, {}, {}, {{8, 114}}, LyrQ114Layout},
    {115, L"ZucamQ115", true, 0, {}, {}, {{8, 115}}, LyrQ115Layout},
    {32, L"ZucamQ032", false, 0, {}, {}, {{8, 0x32}}, Sensor3488Layout, true, kSensor16PowerOn},
    {43, L"ZucamQ043", false, 0, {}, {}, {{8, 0x43}}, Sensor4MLayout, true, kSensor16PowerOn},
    {70, L"ZucamQ070", false, 0, {}, {}, {{8, 0x70}}, Sensor4MLayout, true, kSensor16PowerOn},
    {51, L"ZucamQ051", false, 0, {}, {}, {{8, 0x51}}, Sensor4384Layout, true, kSensor16PowerOn},
    {69, L"ZucamQ069LYR", true, 0, {}, {}, {{8, 69}}, LyrQ069Layout, true, kLyrWidePowerOn},
    {71, L"ZucamQ071LYR", true, 0, {}, {}, {{8, 71}}, LyrWideLayout<32, 8>, true, kLyrWidePowerOn},
    {82, L"ZucamQ082LYR", true, 0, {}, {}, {{8, 82}}, LyrWideLayout<24, 4>, true, kLyrWidePowerOn},
    {86, L"ZucamQ086LYR", true, 0, {}, {}, {{8, 86}}, LyrQ086Layout, true, kLyrWidePowerOn},
    {59, L"ZucamQ059LYR", true, 0x1621, kSensor3MPowerOn, {}, {{8, 59}}, LyrPacked<Sensor3MLayout>},
    {65, L"ZucamQ065LYR", true, 0x1800, kSensor5MPowerOn, {}, {{8, 65}}, LyrPacked<Sensor5MLayout>},
    {67,
     L"ZucamQ067LYR",
     true,
     kSensor1280Version,
     Sensor1280PowerOn(1280, 1024),
     {},
     {{8, 67}},
     LyrPacked<Sensor1280Layout>},
    {68, L"ZucamQ068LYR", true, 0, {}, {}, {{8, 68}}, LyrQ068Layout},
};

}  // namespace

// Q113 and Q115 wake with the window their tables program; the Q115
// mirror register with neither direction mirrored.
std::vector<std::pair<int, uint8_t>> SimUsbWideRegisters(int type)
{
    switch (type) {
    case 113: return {{0x4204, 0x01}, {0x4205, 0x90}, {0x4206, 0x01}, {0x4207, 0x90}};
    case 114: return {{0x0100, 0x00}};
    case 115: return {{0x3208, 0x05}, {0x3209, 0x00}, {0x320A, 0x04}, {0x320B, 0x00}, {0x3221, 0x32}};
    default: return {};
    }
}

const SimUsbModelProfile* SimUsbProfile(int type)
{
    for (const SimUsbModelProfile& profile : kUsbProfiles)
        if (profile.type == type)
            return &profile;
    if (const SimUsbModelProfile* profile = SimUsbWordModelProfile(type))
        return profile;
    if (const SimUsbModelProfile* profile = SimLyrCcdProfile(type))
        return profile;
    return nullptr;
}

CSimFx3Camera& CSimSablonDriver::AddFx3Camera(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_fx3.push_back(std::make_unique<CSimFx3Camera>(static_cast<int>(m_fx3.size()), width, height));
    return *m_fx3.back();
}

CSimFx3Camera& CSimSablonDriver::AddFx3Model(int type)
{
    const SimFx3ModelProfile* profile = SimFx3Profile(type);
    if (!profile)
        throw std::invalid_argument("no camera profile for this type id");
    CSimFx3Camera& camera = AddFx3Camera(0, 0);
    auto lock = camera.Lock();
    camera.model = profile;
    for (const auto& [address, value] : profile->sensor)
        camera.sensor[address] = value;
    for (const auto& [address, value] : profile->fpga)
        camera.fpga[address] = value;
    return camera;
}

void* CSimSablonDriver::Open(const wchar_t* path, bool)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Target target{nullptr, nullptr};
    for (auto& camera : m_usb)
        if (path && camera->Path() == path)
            target.usb = camera.get();
    for (auto& camera : m_fx3)
        if (path && camera->present && camera->Path() == path)
            target.fx3 = camera.get();
    if (!target.usb && !target.fx3) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidDriverHandle;
    }
    if (target.usb)
        ++target.usb->m_opens;
    else
        ++target.fx3->m_opens;
    const uintptr_t handle = m_nextHandle;
    m_nextHandle += 4;
    m_handles[handle] = target;
    return reinterpret_cast<void*>(handle);
}

bool CSimSablonDriver::InterfacePath(const GUID& guid, int index, wchar_t* path, size_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::memcmp(&guid, &kFx3Class, sizeof(GUID)) != 0 || !path || count == 0)
        return false;
    int seen = 0;
    for (auto& camera : m_fx3) {
        if (!camera->present)
            continue;
        if (seen++ != index)
            continue;
        if (camera->Path().size() >= count)
            return false;
        std::wcscpy(path, camera->Path().c_str());
        return true;
    }
    return false;
}

bool CSimSablonDriver::Find(void* handle, Target* target)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_handles.end())
        return false;
    *target = it->second;
    return true;
}

bool CSimSablonDriver::Request(void* handle, unsigned long code, void* in, unsigned long inSize, void* out,
                               unsigned long outSize, unsigned long* returned, OVERLAPPED* overlapped)
{
    unsigned long scratch = 0;
    if (!returned)
        returned = &scratch;
    Target target;
    if (!Find(handle, &target))
        return Fail(ERROR_INVALID_HANDLE);
    if (target.usb)
        return target.usb->Handle(code, in, inSize, out, outSize, returned);
    return target.fx3->Handle(code, in, inSize, out, outSize, returned, overlapped);
}

bool CSimSablonDriver::Result(void* handle, OVERLAPPED* overlapped, unsigned long* returned, bool)
{
    Target target;
    if (!Find(handle, &target) || !overlapped)
        return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(target.fx3 ? target.fx3->m_lock : target.usb->m_lock);
    if (static_cast<LONG_PTR>(overlapped->Internal) == kStatusPending)
        return Fail(ERROR_IO_INCOMPLETE);
    if (returned)
        *returned = static_cast<unsigned long>(overlapped->InternalHigh);
    if (overlapped->Internal != 0)
        return Fail(ERROR_OPERATION_ABORTED);
    return true;
}

bool CSimSablonDriver::Close(void* handle)
{
    Target target;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_handles.end())
            return Fail(ERROR_INVALID_HANDLE);
        target = it->second;
        m_handles.erase(it);
    }
    if (target.fx3) {
        // Closing a handle cancels what is still pending on it.
        std::lock_guard<std::mutex> lock(target.fx3->m_lock);
        if (target.fx3->m_pending) {
            Complete(target.fx3->m_pending, kStatusCancelled, 0);
            target.fx3->m_pending = nullptr;
        }
    }
    return true;
}

int CSimSablonDriver::OpenHandles()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_handles.size());
}
