// The options dialog and the About box.
#pragma once

#include <cstdint>

// End code of the options dialog: 1 after OK, 0 after Cancel, -1 when it
// cannot be shown.
int32_t lw_show_options_dialog();
void lw_show_about_dialog();
