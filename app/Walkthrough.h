// The terminal walk-through of one log-on conversation (tarnwick --walkthrough).
#pragma once

// argv as the program got it, without "--walkthrough"; the process's exit code.
int RunWalkthrough(int argc, char** argv);
