// Filled by the window bus.
