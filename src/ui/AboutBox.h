#pragma once

class QWidget;

// The About box, modally over parent: the program's name, version and Qt
// version, its copyright and licence (the licence's whole text under the
// box's details), where its source is kept and where its manual is read.
void ShowAboutBox(QWidget* parent);
