// The options dialog, the About box and the content-directory chooser.
#include "plugin/frame/dialogs.h"

int32_t lw_show_options_dialog() { return -1; }

void lw_show_about_dialog() {}
