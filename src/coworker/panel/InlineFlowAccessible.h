#pragma once

namespace corbelia {

// Gives every running text of an answer its element: a paragraph whose
// children are its words, as static text, with its links and item chips
// among them in the order drawn. The words are read, never Tab stops.
void installInlineFlowAccessibility();

} // namespace corbelia
