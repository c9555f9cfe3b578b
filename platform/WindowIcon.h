#pragma once

// The application's icon on every window: the icon drawn at each size the
// program embeds under :/icons/ (one file a size), so that a window manager,
// a taskbar or a switcher can take the size it shows instead of scaling one.
void SetEmbeddedWindowIcon();
