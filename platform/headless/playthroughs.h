// One playthrough per activity: the running activity played by touch to its
// closing line, the way a child follows the pointing hand. Shared by the
// activity checks, the speed benchmark and random play (which drives every
// activity to its end after hours of random touches).
//
// Every touch is aimed at the nodes the activity shows (or at points of its
// layer), converted to the canvas through the layer, so a playthrough still
// lands after the host has changed the view's height. Each step waits for the
// state that lets it happen instead of a fixed time, so a playthrough does not
// depend on how the activity was entered.
#pragma once

#include <string>

#include "platform/headless/harness.h"

namespace headless {

/// Screen class names of the six activities by their number (0 is unused).
inline constexpr const char* kActivityScreens[7] = {"",
                                                    "Phase1_SwinmingView",
                                                    "phase2_CoconutView",
                                                    "Phase3_BabyBath",
                                                    "phase4_CasttleView",
                                                    "phase5_DolfinWash",
                                                    "phase6_DolfinPlayView"};

/// 1..6 for an activity's screen name, else 0.
int activityNumber(const std::string& screen);

/// The centre of a node's box on the canvas (where a finger touches it).
reef::Vec2 canvasCentre(const reef::Node* n);

/// The voice line that tells activity n (1..6) is done.
const char* closingLine(int n);

/// Plays the running activity, entered moments ago and not yet touched, to its
/// end: returns once its closing line has started. "" when it got there, else
/// what did not happen (and the simulated time).
std::string playActivity(Harness& h);

}  // namespace headless
