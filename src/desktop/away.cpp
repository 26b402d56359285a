// What a run does for someone who walked away from it: the computer kept
// awake from the run's start to its end.
#include "app.hpp"
#include "awake.hpp"

void App::runStarts() { awake = keepAwake("Building " + m.Title); }

void App::runEnds() { awake.reset(); }
