// A skin: "Skin.xml" and everything it includes read into the skin model,
// every element asked for, every picture an image names read from the
// archive, and every window attribute through the flag and integer readers.
// An input that starts as a ZIP file does is the skin archive; any other
// input is "Skin.xml" itself, so that its text mutates directly (an archive
// entry changed by a mutation fails its checksum). The XML is parsed by
// pugixml in MSXML's stead: comments kept, white space between elements
// dropped, as the program loads its skin.
#include "Qeno/QenoFlags.h"
#include "Qeno/QenoSkin.h"
#include "pugi_skin.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using pugi_skin::ArchiveSkin;
using pugi_skin::Narrow;

void AskWindow(const QenoSkin& skin, const QenoUiWindow& window)
{
    for (int i = 0; i < window.GetAttributeCount(); ++i) {
        const QenoUiWindow::Attribute* attribute = window.GetAttribute(i);
        const wchar_t* value = attribute->GetValue();
        QenoParseStyle(value);
        QenoParseExStyle(value);
        QenoParseAlign(value);
        QenoParseLayout(value);
        attribute->IsTrue();
        int id = attribute->GetIntValue();
        window.FindChildByCommandId(id);
        skin.FindWindowByCommandId(id);
        window.FindAttribute(attribute->GetName());
    }
    for (int i = 0; i < window.GetChildCount(); ++i) {
        const QenoUiWindow* child = window.GetChild(i);
        window.FindChild(child->GetName());
        AskWindow(skin, *child);
    }
}

void AskElement(ArchiveSkin& skin, const QenoUiElement& element)
{
    skin.FindElement(element.GetName(), element.GetKind());
    switch (element.GetKind()) {
    case QenoElementKind::Image: {
        const auto& image = static_cast<const QenoUiElementImage&>(element);
        if (const wchar_t* low = image.GetKeyColorLow())
            skin.FindColor(low);
        if (const wchar_t* high = image.GetKeyColorHigh())
            skin.FindColor(high);
        std::string file = Narrow(image.GetFile());
        if (file.empty() || !skin.Archive().IsOpen())
            break;
        try {
            skin.Archive().Read(file.c_str());
        } catch (const QenoException&) {
            // A missing or damaged picture is the skin's fault, reported.
        }
        break;
    }
    case QenoElementKind::Color: static_cast<const QenoUiElementColor&>(element).GetArgb(); break;
    case QenoElementKind::Window: AskWindow(skin, static_cast<const QenoUiWindow&>(element)); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/widgets_skin_fuzz_" + std::to_string(getpid()) + ".zip";
    const bool archive = size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
    if (archive) {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return 0;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    ArchiveSkin skin;
    try {
        if (archive) {
            skin.Open(path.c_str());
        } else {
            skin.OpenText(data, size);
        }
    } catch (const QenoException&) {
        // What was read before the refusal stays and is asked for below.
    }
    for (int kind = 1; kind <= 6; ++kind) {
        const QenoSkin::ElementMap* map = skin.MapOf(static_cast<QenoElementKind>(kind));
        for (const auto& language : *map) {
            skin.SetLanguage(language.first);
            for (const auto& element : language.second)
                AskElement(skin, *element);
        }
    }
    return 0;
}
