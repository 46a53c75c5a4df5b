#pragma once
// Secondary windows open whole on the screen their main window is on.

class QWidget;

// Shrinks `window` to the screen's free area if it is larger, then moves it inside that area,
// beside `owner` when there is room. Its frame is counted when it has one.
void PlaceOnScreen(QWidget* window, const QWidget* owner);
