/*
 * Reads and writes the KERNEL section of the settings file. Load keeps each current value as the
 * default for a missing key, and the segmentation options read and write their own keys. Save
 * tries every write and returns false when any one fails. The two display switches are written
 * only when set or already in the file.
 */
#include "kernel/xKernelSettings.h"

#include "platform/ProfileFile.h"

namespace {
const char* const Section = "KERNEL";
}

void TKernelSettings::Load(const TProfileFile& ini) {
    FileName = ini.ReadString(Section, "FileName", FileName);
    Preload = ini.ReadBool(Section, "Preload", Preload);
    ShowDots = ini.ReadBool(Section, "ShowDots", ShowDots);
    FFilter = ini.ReadBool(Section, "FFilter", FFilter);
    FBarrier = ini.ReadInteger(Section, "FBarrier", FBarrier);
    RFilter = ini.ReadBool(Section, "RFilter", RFilter);
    RBarrier = ini.ReadInteger(Section, "RBarrier", RBarrier);
    FillRad = ini.ReadBool(Section, "FillRad", FillRad);
    // Options come between FillRad and ShowContours, in the same order Save writes them.
    Segment.Load(ini);
    ShowContours = ini.ReadBool(Section, "ShowContours", ShowContours);
    ShowNumbers = ini.ReadBool(Section, "ShowNumbers", ShowNumbers);
}

bool TKernelSettings::Save(TProfileFile& ini) const {
    bool ok = ini.WriteString(Section, "FileName", FileName);
    ok &= ini.WriteBool(Section, "Preload", Preload);
    ok &= ini.WriteBool(Section, "ShowDots", ShowDots);
    ok &= ini.WriteBool(Section, "FFilter", FFilter);
    ok &= ini.WriteInteger(Section, "FBarrier", FBarrier);
    ok &= ini.WriteBool(Section, "RFilter", RFilter);
    ok &= ini.WriteInteger(Section, "RBarrier", RBarrier);
    ok &= ini.WriteBool(Section, "FillRad", FillRad);
    // &= is not short-circuiting, so a failed write does not skip the later ones.
    ok &= Segment.Save(ini);
    // The display choices beyond the specified ones, as the segmentation options: written
    // once they differ from their default or are in the file.
    auto present = [&](const char* key) { return ini.ReadString(Section, key, "\x01") != "\x01"; };
    // A false switch that was never stored is left out of the file.
    if (ShowContours || present("ShowContours")) ok &= ini.WriteBool(Section, "ShowContours", ShowContours);
    if (ShowNumbers || present("ShowNumbers")) ok &= ini.WriteBool(Section, "ShowNumbers", ShowNumbers);
    return ok;
}
