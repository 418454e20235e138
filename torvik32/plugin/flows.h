// The two commands the plug-in runs for the mail client.
#pragma once

#include <cstdint>

#include "cms_records.h"
#include "plugin_module.h"

namespace cms {

// Lets the user pick files, packs them into one new archive of the row's format
// and hands it back as the one attachment. 0 when attached, 1 when nothing was.
int32_t runAttachFlow(PluginModule& module, const AttacherEntry& row, int32_t* count, AttachmentRecord*** list);

// Lets the user pick an archive and a destination folder and unpacks it there.
void runExtractFlow(PluginModule& module);

}  // namespace cms
