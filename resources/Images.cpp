/*
 * Defines one cached accessor per picture through three macros, each giving its function its own
 * static slot and passing it to one of three loaders. A loader hands back the slot at once when it
 * already holds a picture, so transparency or masking is applied at most once per loaded picture.
 * Every failed load, whether it returns null or throws, leaves the slot empty, so the next call
 * reads the resources again.
 */
#include "Images.h"

#include "Exceptions.h"

namespace Images {

PicturePtr LoadPlain(PicturePtr& slot, int resourceId) {
    if (!slot)
        slot = ResourceFork::GetPicture(resourceId);
    return slot;
}

PicturePtr LoadTransparent(PicturePtr& slot, int resourceId) {
    if (slot)
        return slot;
    slot = ResourceFork::GetPicture(resourceId);
    if (!slot)
        throw NilObjectException();
    slot->SetTransparent(1);
    return slot;
}

PicturePtr LoadMasked(PicturePtr& slot, int resourceId, PicturePtr (*mask)()) {
    if (slot)
        return slot;
    slot = ResourceFork::GetPicture(resourceId);
    // The mask accessor is called only while this slot is empty. When it returns null, the loaded
    // picture is stored unmasked and stays unmasked for the rest of the run, even if the mask
    // could be loaded later.
    if (const PicturePtr m = mask()) {
        if (!slot)
            throw NilObjectException();
        slot->DrawIntoMask(*m);
    }
    return slot;
}

}  // namespace Images

// Each expansion's static slot starts empty and is shared only by the calls of that one accessor.
#define HV_PLAIN(name, id)                  \
    PicturePtr name() {                     \
        static PicturePtr slot;             \
        return Images::LoadPlain(slot, id); \
    }
#define HV_TRANSPARENT(name, id)                  \
    PicturePtr name() {                           \
        static PicturePtr slot;                   \
        return Images::LoadTransparent(slot, id); \
    }
#define HV_MASKED(name, id, mask)                  \
    PicturePtr name() {                            \
        static PicturePtr slot;                    \
        return Images::LoadMasked(slot, id, mask); \
    }

HV_TRANSPARENT(iconrecall, 168)
HV_PLAIN(iconrename, 169)
HV_TRANSPARENT(iconstore, 170)
HV_TRANSPARENT(icontrash, 171)
HV_TRANSPARENT(iconcreate, 172)
HV_PLAIN(icondelete, 173)
HV_TRANSPARENT(iconoptions, 174)
HV_TRANSPARENT(iconbackup, 175)
HV_MASKED(iconuser, 179, iconusermask)
HV_MASKED(iconuserlast, 181, iconusermask)
HV_PLAIN(iconusermask, 182)
HV_PLAIN(UI_RedesignKX080907a2_29a, 198)
HV_PLAIN(UI_RedesignKX080908a3_25FullDragCorner, 219)
HV_MASKED(UI_RedesignKXFCPalertgraphicONLY080908b2FILL_03, 222,
          UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03)
HV_MASKED(appicon080907a2overwhitenoalpha128x128FILL, 224,
          appicon080907a2overwhitenoalpha128x128MATTE)
HV_PLAIN(appicon080907a2overwhitenoalpha128x128MATTE, 225)
HV_PLAIN(UI_RedesignKXFCPalertgraphicONLY080920a1MATTE_03, 226)
HV_PLAIN(UI_RedesignKX080920a1newFCPheader_03, 227)
HV_PLAIN(UI_RedesignKX081123a4b_07, 248)
HV_PLAIN(UI_RedesignKX081123a4b_17, 249)
HV_PLAIN(UI_RedesignKX081123a4b_21, 250)
HV_MASKED(VTUIgreetingtext081123a5fill, 253, VTUIgreetingtext081123a5matte)
HV_PLAIN(VTUIgreetingtext081123a5matte, 254)
