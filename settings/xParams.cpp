/*
 * Builds the display parameters from a TParamsSettings value and hands them back as one, copying
 * colours and flags whole.
 */
#include "settings/xParams.h"

#include "console/xConsole.h"

TParams::TParams(const TParamsSettings& settings) : Colors(settings.Colors), Flags(settings.Flags) {
    // Logs only when a console exists.
    if (Console) Console->Information("creating Params");
}

TParamsSettings TParams::Settings() const {
    TParamsSettings s;
    s.Colors = Colors;
    s.Flags = Flags;
    return s;
}
