/*
 * Checks that QenoException owns a wide-character copy of its message, whether built from wide or
 * narrow text, and that the throw helpers raise that type. The first test carries one message
 * through construction, copying and assignment; the second catches what the helpers throw.
 */
#include <gtest/gtest.h>

#include "Qeno/QenoException.h"

namespace {

TEST(QenoExceptionTest, MessagesAreOwnedCopies)
{
    QenoException none(5);
    EXPECT_EQ(none.GetMessage(), nullptr);
    EXPECT_EQ(none.GetCode(), 5);
    EXPECT_EQ(QenoException().GetCode(), -1);

    const wchar_t* empty = L"";
    QenoException fromEmpty(empty);
    ASSERT_NE(fromEmpty.GetMessage(), nullptr);
    // A different address shows that even an empty text is copied; a null message is kept for the
    // case of no text.
    EXPECT_NE(fromEmpty.GetMessage(), empty);
    EXPECT_STREQ(fromEmpty.GetMessage(), L"");
    EXPECT_EQ(fromEmpty.GetCode(), -1);

    QenoException narrow(2, "Skin.xml");
    EXPECT_STREQ(narrow.GetMessage(), L"Skin.xml");
    EXPECT_EQ(narrow.GetCode(), 2);

    QenoException copy(narrow);
    EXPECT_NE(copy.GetMessage(), narrow.GetMessage());
    EXPECT_STREQ(copy.GetMessage(), L"Skin.xml");
    QenoException assigned(7, L"old");
    assigned = copy;
    EXPECT_STREQ(assigned.GetMessage(), L"Skin.xml");
    EXPECT_EQ(assigned.GetCode(), 2);
    // Self-assignment: freeing the old buffer before copying would lose the text here.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetMessage(), L"Skin.xml");
}

TEST(QenoExceptionTest, ThrowHelpers)
{
    try {
        QenoThrowException(3, L"wide");
    } catch (const QenoException& e) {
        EXPECT_EQ(e.GetCode(), 3);
        EXPECT_STREQ(e.GetMessage(), L"wide");
    }
    EXPECT_THROW(QenoThrowException(1), QenoException);
    EXPECT_THROW(QenoThrowException(1, "narrow"), QenoException);
}

}  // namespace
