#pragma once

// What assistive technology sees of a form beyond its controls: the window
// a frame named by its caption, and its children without a widget (the image
// areas of its picture and its notifier) as the window's first children, in
// the order they were made. Installed once, before any window is shown.
void InstallFormAccessibility();
