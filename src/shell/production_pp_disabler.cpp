/*
 * Switches off two optional scene references at start; null ones are skipped.
 */
#include "shell/production_pp_disabler.h"

namespace zv {

void ProductionPPDisabler::Start() {
    if (postProcessLayer)
        postProcessLayer->SetEnabled(false);
    if (postProcessVolume)
        postProcessVolume->SetActive(false);
}

}  // namespace zv
