#pragma once

// Registers the pictures compiled into the dialog library (needed once, as the
// library is static).
void LoadMorvexResources();
