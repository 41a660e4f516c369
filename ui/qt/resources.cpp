/*
 * Registers the compiled-in Qt resources once, on the first call.
 */
#include "resources.h"

#include <QtGlobal>

static void RegisterResources() { Q_INIT_RESOURCE(morvex); }

void LoadMorvexResources() {
    static const bool registered = (RegisterResources(), true);
    (void)registered;
}
