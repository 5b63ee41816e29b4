// The platform module: nothing but its initialiser, which the start-up
// imports so that the platform layer is set up in its place in the order.
#pragma once

void InitModule_Platform();
