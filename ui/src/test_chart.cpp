// Placeholder until the test chart print is built.
#include "test_chart.h"

namespace ui {

BOOL PrintTestChart(HWND) { return 1; }

}  // namespace ui
