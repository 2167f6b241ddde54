/*
 * Moves the picture settings between a profile file and this value: Load reads each ZONE and
 * PICTURE key, falling back to the field's current value, and Save writes them back and reports
 * whether all writes succeeded.
 */
#include "picture/xPicSettings.h"

#include "platform/ProfileFile.h"

void TPicSettings::Load(const TProfileFile& ini) {
    Left = ini.ReadInteger("ZONE", "Left", Left);
    Right = ini.ReadInteger("ZONE", "Right", Right);
    Top = ini.ReadInteger("ZONE", "Top", Top);
    Bottom = ini.ReadInteger("ZONE", "Bottom", Bottom);
    ImageWidth = ini.ReadInteger("ZONE", "ImageWidth", ImageWidth);
    ImageHeight = ini.ReadInteger("ZONE", "ImageHeight", ImageHeight);
    Filter = ini.ReadBool("PICTURE", "Filter", Filter);
    Zoom = ini.ReadInteger("PICTURE", "Zoom", Zoom);
    FilterMin = ini.ReadInteger("PICTURE", "FilterMin", FilterMin);
    FilterMax = ini.ReadInteger("PICTURE", "FilterMax", FilterMax);
    // Read with 0 as the fallback, so a missing key, or one holding 0 or a negative number, leaves
    // MaxPixels as it was.
    const std::int32_t limit = ini.ReadInteger("PICTURE", "MaxPixels", 0);
    if (limit > 0) MaxPixels = limit;
}

bool TPicSettings::Save(TProfileFile& ini) const {
    // Every later write still runs after a failed one; `&=` only makes the result false.
    bool ok = ini.WriteInteger("ZONE", "Left", Left);
    ok &= ini.WriteInteger("ZONE", "Right", Right);
    ok &= ini.WriteInteger("ZONE", "Top", Top);
    ok &= ini.WriteInteger("ZONE", "Bottom", Bottom);
    // A size of 0 means unknown and is not written.
    if (ImageWidth > 0 && ImageHeight > 0) {
        ok &= ini.WriteInteger("ZONE", "ImageWidth", ImageWidth);
        ok &= ini.WriteInteger("ZONE", "ImageHeight", ImageHeight);
    }
    ok &= ini.WriteBool("PICTURE", "Filter", Filter);
    ok &= ini.WriteInteger("PICTURE", "Zoom", Zoom);
    ok &= ini.WriteInteger("PICTURE", "FilterMin", FilterMin);
    ok &= ini.WriteInteger("PICTURE", "FilterMax", FilterMax);
    // Only a non-default value that fits the 32-bit integer the file stores is written.
    if (MaxPixels != DefaultMaxPixels && MaxPixels > 0 && MaxPixels <= 0x7fffffff)
        ok &= ini.WriteInteger("PICTURE", "MaxPixels", static_cast<std::int32_t>(MaxPixels));
    return ok;
}
