// The checks between the banner's hash line and the writing: where the data files go,
// whether their names fit, and whether the device has room for them.
#pragma once

namespace storestress {

// Prints the storage location and the device's sizes; false (after saying why) when the
// run must stop: a path too long for the data file names, no free-space figure (also
// when the current directory is unknown), or less than 10 MB left after four files.
bool checkStorage();

}  // namespace storestress
