/*
 * Checks the picture accessors: each reads its resource once, hands back the same shared object
 * afterwards, and prepares it one of three ways. The kPictures table pairs each accessor with the
 * resource id whose read count it should raise, its preparation and, for masked rows, its mask's
 * accessor. Transparent pictures are compared pixel by pixel with their originals, and masked
 * pictures with their masks at sampled points. The last tests call Images::LoadPlain,
 * LoadTransparent and LoadMasked directly on an id expected to be absent, or with a mask accessor
 * yielding null.
 */
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Images.h"

namespace {

// Plain leaves the picture as read, Transparent drops pure white, and Masked takes alpha from a
// second picture.
enum class Prep { Plain, Transparent, Masked };

struct PictureRow {
    const char* name;
    PicturePtr (*accessor)();
    int id;
    Prep prep;
    // Set only on Masked rows; the mask test dereferences it only for those.
    PicturePtr (*mask)();
};

// Masks are rows too, loaded Plain, and iconuser and iconuserlast share iconusermask.
const PictureRow kPictures[] = {
    {"iconrecall", iconrecall, 168, Prep::Transparent, nullptr},
    {"iconrename", iconrename, 169, Prep::Plain, nullptr},
    {"iconstore", iconstore, 170, Prep::Transparent, nullptr},
    {"icontrash", icontrash, 171, Prep::Transparent, nullptr},
    {"iconcreate", iconcreate, 172, Prep::Transparent, nullptr},
    {"icondelete", icondelete, 173, Prep::Plain, nullptr},
    {"iconoptions", iconoptions, 174, Prep::Transparent, nullptr},
    {"iconbackup", iconbackup, 175, Prep::Transparent, nullptr},
    {"iconuser", iconuser, 179, Prep::Masked, iconusermask},
    {"iconuserlast", iconuserlast, 181, Prep::Masked, iconusermask},
    {"iconusermask", iconusermask, 182, Prep::Plain, nullptr},
    {"UI_RedesignKX080907a2_29a", UI_RedesignKX080907a2_29a, 198, Prep::Plain, nullptr},
    {"UI_RedesignKX080908a3_25FullDragCorner", UI_RedesignKX080908a3_25FullDragCorner, 219,
     Prep::Plain, nullptr},
    {"UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03",
     UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03, 222, Prep::Masked,
     UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03},
    {"appicon080907a2overwhitenoalpha128x128FILL", appicon080907a2overwhitenoalpha128x128FILL, 224,
     Prep::Masked, appicon080907a2overwhitenoalpha128x128MATTE},
    {"appicon080907a2overwhitenoalpha128x128MATTE", appicon080907a2overwhitenoalpha128x128MATTE,
     225, Prep::Plain, nullptr},
    {"UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03",
     UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03, 226, Prep::Plain, nullptr},
    {"UI_RedesignKX080920a1newFCPheader_03", UI_RedesignKX080920a1newFCPheader_03, 227, Prep::Plain,
     nullptr},
    {"UI_RedesignKX081123a4b_07", UI_RedesignKX081123a4b_07, 248, Prep::Plain, nullptr},
    {"UI_RedesignKX081123a4b_17", UI_RedesignKX081123a4b_17, 249, Prep::Plain, nullptr},
    {"UI_RedesignKX081123a4b_21", UI_RedesignKX081123a4b_21, 250, Prep::Plain, nullptr},
    {"VTUIgreetingtext081123a5fill", VTUIgreetingtext081123a5fill, 253, Prep::Masked,
     VTUIgreetingtext081123a5matte},
    {"VTUIgreetingtext081123a5matte", VTUIgreetingtext081123a5matte, 254, Prep::Plain, nullptr},
};

TEST(ImagesTest, EveryPictureLoadsOnceAndIsShared) {
    for (const PictureRow& row : kPictures) {
        SCOPED_TRACE(row.name);
        const PicturePtr first = row.accessor();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(row.accessor(), first);
        // ReadCount is cumulative over the run, so this holds only while no earlier test touched
        // the accessor; the two calls above must count as one read.
        EXPECT_EQ(ResourceFork::ReadCount(row.id), 1);
        EXPECT_EQ(first->Transparent(), row.prep == Prep::Transparent ? 1 : 0);
        EXPECT_EQ(first->HasMask(), row.prep == Prep::Masked);
    }
    EXPECT_EQ(std::size(kPictures), 23u);
}

// White is drawn transparent, every other colour opaque.
TEST(ImagesTest, TransparentPicturesDropPureWhite) {
    for (const PictureRow& row : kPictures) {
        if (row.prep != Prep::Transparent)
            continue;
        SCOPED_TRACE(row.name);
        const Picture& p = *row.accessor();
        const QImage original = p.Original().convertToFormat(QImage::Format_RGB32);
        const QImage shown = p.Image().convertToFormat(QImage::Format_ARGB32);
        int white = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x) {
                // Alpha is masked off, so only RGB counts: 0xFFFEFFFF gives 0xFEFFFF and stays
                // opaque.
                const bool isWhite = (original.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
                white += isWhite;
                EXPECT_EQ(qAlpha(shown.pixel(x, y)), isWhite ? 0 : 255) << x << "," << y;
            }
        // Guards against a picture with no white, which would pass vacuously.
        EXPECT_GT(white, 0);
    }
}

// Black in the mask keeps a pixel, white drops it, grey g gives alpha 255 - g.
TEST(ImagesTest, MaskedPicturesTakeTheirAlphaFromTheMask) {
    for (const PictureRow& row : kPictures) {
        if (row.prep != Prep::Masked)
            continue;
        SCOPED_TRACE(row.name);
        const QImage shown = row.accessor()->Image().convertToFormat(QImage::Format_ARGB32);
        // Original() gives the mask's unaltered pixels; a grey of 64 must yield alpha 191.
        const QImage mask = row.mask()->Original().convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(shown.size(), mask.size());
        // Samples every third pixel per axis, and ASSERT stops at the first mismatch.
        for (int y = 0; y < mask.height(); y += 3)
            for (int x = 0; x < mask.width(); x += 3)
                ASSERT_EQ(qAlpha(shown.pixel(x, y)), 255 - qGray(mask.pixel(x, y)))
                    << x << "," << y;
    }
}

TEST(ImagesTest, OneMaskServesBothProfilePictures) {
    iconuser();
    iconuserlast();
    // Both pictures and the mask row of the first test have already run, so one read means the
    // mask is shared, never reread.
    EXPECT_EQ(ResourceFork::ReadCount(182), 1);
    EXPECT_EQ(iconcreate(), iconcreate());
}

constexpr int kMissing = 31999;

// Mask accessor that yields no picture, used to drive LoadMasked's null-mask path.
PicturePtr NoPicture() {
    return nullptr;
}

TEST(ImagesTest, MissingPlainPictureIsRetried) {
    PicturePtr slot;
    const int before = ResourceFork::ReadCount(kMissing);
    EXPECT_EQ(Images::LoadPlain(slot, kMissing), nullptr);
    EXPECT_EQ(Images::LoadPlain(slot, kMissing), nullptr);
    // A failed plain load caches nothing, so each call reads again: before + 2.
    EXPECT_EQ(ResourceFork::ReadCount(kMissing), before + 2);
}

TEST(ImagesTest, MissingTransparentPictureRaises) {
    PicturePtr slot;
    EXPECT_THROW(Images::LoadTransparent(slot, kMissing), NilObjectException);
}

TEST(ImagesTest, MissingMaskedPicture) {
    PicturePtr slot;
    // With a real mask the missing picture throws; with a null mask the same id returns null
    // instead.
    EXPECT_THROW(Images::LoadMasked(slot, kMissing, iconusermask), NilObjectException);
    EXPECT_EQ(Images::LoadMasked(slot, kMissing, NoPicture), nullptr);
}

TEST(ImagesTest, MissingMaskLeavesThePictureUnmasked) {
    PicturePtr slot;
    // 179 is iconuser's id; a fresh slot without a mask yields an unmasked picture separate from
    // the shared iconuser.
    const PicturePtr p = Images::LoadMasked(slot, 179, NoPicture);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->HasMask());
    EXPECT_NE(p, iconuser());
}

}  // namespace
