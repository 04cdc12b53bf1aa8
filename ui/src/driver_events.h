// Driver and printer events of the interface library, and the names of the files they
// delete.
#pragma once

#include "windows.h"

namespace ui {

// The model's preview settings file in the temporary folder: the folder, a separator when
// it does not end in one, the model code and "PREV.ini" (MAX_PATH characters). FALSE when
// there is no folder or the name does not fit.
BOOL TemporaryPreviewFile(LPCWSTR tempFolder, LPCWSTR model, LPWSTR out);

}  // namespace ui
