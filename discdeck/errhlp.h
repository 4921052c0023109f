// The text-mode error screens shown when graphics cannot start: a header
// line and a two-column box of message, probable cause and correction.
#pragma once

namespace discdeck {

void errorheadermsg();
void nographcard();
void nofile();
void novaliddriver();
void nomem();

// The screen for a graphics start-up result (-2 to -5); false, and nothing
// printed, for any other result.
bool showgrapherror(int graph_result);

}  // namespace discdeck
