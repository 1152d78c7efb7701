// The project's own skin archive, as the program starts it.
#include "widgets_test_util_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace {

TEST(ProjectSkin, LoadsInEveryLanguageWithEveryPicture) {
    for (uint32_t language : {1033u, 1028u, 1041u, 2052u}) {
        QenoInitialize(qeno_test::ProjectSkinPath().c_str(), language);
        QenoUI* skin = QenoUI::GetInstance();
        ASSERT_NE(skin->FindText(L"Cancel"), nullptr) << language;
        EXPECT_NE(skin->FindElementIn(L"Cancel", QenoElementKind::Text, language), nullptr) << language;
        ASSERT_NE(skin->FindFont(L"Small"), nullptr);
        ASSERT_NE(skin->FindDescription(L"LIST"), nullptr);
        for (const wchar_t* name : {L"Dragger", L"MoreColors", L"ButtonArrow", L"SliderThumb", L"SliderTrack",
                                    L"ComboFace", L"ScrollThumb", L"GlassNormal", L"CmBtn0", L"CmBtn1", L"CmBtn2",
                                    L"CmBtn3", L"CmBtnArrow", L"SliderBk", L"SliderBkBorder", L"SliderTrackGlow",
                                    L"SliderTrackDown", L"ProgressBackGround", L"ProgressFull", L"ProgressHeader",
                                    L"ProgressTrackNormal", L"ProgressTrackGlow", L"ProgressTrackDown"}) {
            QenoUiElementImage* image = skin->FindImage(name);
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->GetFile(), nullptr);
            CComPtr<IStream> stream;
            stream.Attach(skin->OpenSkinFile(image->GetFile()));
            ASSERT_TRUE(stream);
            std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
            EXPECT_GT(bitmap->GetWidth(), 0u);
            // Key colours name colour elements of the skin.
            if (image->GetKeyColorLow()) {
                EXPECT_NE(skin->FindColor(image->GetKeyColorLow()), nullptr);
            }
            if (image->GetKeyColorHigh()) {
                EXPECT_NE(skin->FindColor(image->GetKeyColorHigh()), nullptr);
            }
        }
        QenoUninitialize();
    }
}

}  // namespace
