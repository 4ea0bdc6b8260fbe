#pragma once

#include "Picture.h"

// The application's pictures, one accessor per picture. Each loads its picture from the
// resources on first use, prepares it (plain, white made transparent, or masked by another
// picture) and returns the same picture for the rest of the run. Null when the resources
// hold no picture of its ID.
PicturePtr iconrecall();
PicturePtr iconrename();
PicturePtr iconstore();
PicturePtr icontrash();
PicturePtr iconcreate();
PicturePtr icondelete();
PicturePtr iconoptions();
PicturePtr iconbackup();
PicturePtr iconuser();
PicturePtr iconuserlast();
PicturePtr iconusermask();
PicturePtr UI_RedesignKX080907a2_29a();
PicturePtr UI_RedesignKX080908a3_25FullDragCorner();
PicturePtr UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03();
PicturePtr appicon080907a2overwhitenoalpha128x128FILL();
PicturePtr appicon080907a2overwhitenoalpha128x128MATTE();
PicturePtr UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03();
PicturePtr UI_RedesignKX080920a1newFCPheader_03();
PicturePtr UI_RedesignKX081123a4b_07();
PicturePtr UI_RedesignKX081123a4b_17();
PicturePtr UI_RedesignKX081123a4b_21();
PicturePtr VTUIgreetingtext081123a5fill();
PicturePtr VTUIgreetingtext081123a5matte();

// The three ways of loading a picture into its slot, shared by the accessors.
namespace Images {

// As loaded. A missing picture leaves the slot empty, so the next call tries again.
PicturePtr LoadPlain(PicturePtr& slot, int resourceId);
// Pure white drawn transparent. A missing picture raises NilObjectException.
PicturePtr LoadTransparent(PicturePtr& slot, int resourceId);
// The mask accessor's picture drawn into the picture's mask. A missing mask leaves the
// picture unmasked; a missing picture with a mask present raises NilObjectException, with
// both missing the result is null.
PicturePtr LoadMasked(PicturePtr& slot, int resourceId, PicturePtr (*mask)());

}  // namespace Images
