// How other programs find the Save-to-File Assistant's main window: by its window class, which is
// the same in every language, while its title is in the user's. The store action brings the
// running assistant forward and posts it the refresh message; a second start raises it and ends.
#pragma once

constexpr const char* STFA_WINDOW_CLASS = "OVVelloraSTFA-Class";
