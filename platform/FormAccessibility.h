#pragma once

// What assistive technology sees of a form beyond its controls: the image
// areas of its picture, as the first children of the form's window, in the
// order they were made. Installed once, before any window is shown.
void InstallFormAccessibility();
