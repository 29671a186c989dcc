#pragma once

#include <string_view>

namespace kestrova {

// Chooses how the browser views draw, once the application object exists and
// before any window is made. Where OpenGL is drawn by the processor (a
// virtual machine, a remote or virtual display), handing every frame of the
// engine through OpenGL costs the window's thread tens of milliseconds per
// frame and holds up the next page; drawing the views in software costs a
// fraction of that. With a real graphics device OpenGL stays. A choice the
// user made through Qt's own environment variables is kept.
void ChooseViewGraphics();

// Whether an OpenGL renderer string names a software rasterizer.
bool IsSoftwareRenderer(std::string_view renderer);

} // namespace kestrova
