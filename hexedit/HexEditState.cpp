/*
 * The three free names are references into the one state object, so Reset() shows through them.
 */
#include "hexedit/HexEditState.h"

namespace tessevo {

HexEditModuleState HexEditModule;

std::uint8_t& ActiveEditMode = HexEditModule.ActiveEditMode;
QString& EditFileName = HexEditModule.EditFileName;
QString& PageFile = HexEditModule.PageFile;

void HexEditModuleState::Reset() { *this = HexEditModuleState{}; }

}  // namespace tessevo
