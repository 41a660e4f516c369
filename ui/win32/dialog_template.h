// An extended dialog template (DLGTEMPLATEEX) built in memory from a control
// table, for DialogBoxIndirectParamW and CreateDialogIndirectParamW.
#pragma once

#include <windows.h>

#include <vector>

#include "dialog_controls.h"

// The template's bytes as WORDs (the layout is WORD-aligned, items DWORD-aligned
// from the start of the buffer, which the vector's allocation keeps).
std::vector<WORD> BuildDialogTemplate(const CDialogTemplate& dialog);
