#pragma once

// Under ThreadSanitizer: tells the sanitizer of the hand-overs between
// threads that Qt and GLib make out of its sight (see the .cpp). Called once
// by the test programs' main after the application object exists; does
// nothing in other builds.
void tellThreadSanitizerOfQtHandOvers();
