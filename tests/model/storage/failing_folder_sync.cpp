// The platform tests' fsync override, linked into this test program too.
#include "platform/files/failing_folder_sync.cpp"
