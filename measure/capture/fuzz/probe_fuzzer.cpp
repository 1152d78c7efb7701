// The camera factory's readers of outside text and bytes: a disk probe block
// as a drive gives it, and USB hardware ids, device paths and settings-key
// names as Windows and the registry give them.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "measure/capture/CameraFactoryCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    camfactory::ProbeDiskBlock(data, size);
    if (size < 2)
        return 0;
    // The rest as two zero-terminated wide texts, split at the first byte's
    // choice; the second byte sizes the caller's buffer.
    const size_t count = data[1];
    std::vector<wchar_t> text;
    for (size_t i = 2; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    const size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
    const std::wstring first(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(split));
    const std::wstring second(text.begin() + static_cast<std::ptrdiff_t>(split), text.end());

    std::vector<wchar_t> productId(count + 1, L'#');
    camfactory::FindSablonProductId(first.c_str(), 1024, count ? productId.data() : nullptr, count);
    camfactory::SameDevicePath(first.c_str(), second.c_str());
    camfactory::DevicePathBeginsWith(first.c_str(), second.c_str(), split);
    const wchar_t* names[] = {L"USB Q009", second.c_str(), L""};
    camfactory::IsStaleCameraKey(
        first.c_str(), [&](int index) -> const wchar_t* { return index >= 0 && index < 3 ? names[index] : nullptr; });
    return 0;
}
