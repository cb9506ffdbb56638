// Where the producer's log files go.
#pragma once

#include <string>

// The user's log folder word for the logger: "<state>/NivraSDKLog/", where <state> is
// $XDG_STATE_HOME when absolute, else the home folder's .local/state ($HOME, else the account's).
// The consumer's current folder may be shared or another user's, so it is never used. Empty when
// no home folder is known.
std::string ProducerLogFolderWord();
