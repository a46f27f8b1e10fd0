// SPDX-License-Identifier: GPL-2.0-or-later
// The least a window program does before its first picture, for
// bench/window-start: SDL's video start, a window of the given size, its
// surface filled once and shown, then sleeping in the event wait until the
// window is closed or the process is ended. The same surface path as the
// window module (no GL renderer).
#include <SDL2/SDL.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const int width = argc > 1 ? atoi(argv[1]) : 640, height = argc > 2 ? atoi(argv[2]) : 480;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (!window) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return 1;
  SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0x55, 0xFF, 0x55));
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event))
    if (event.type == SDL_QUIT) break;
  SDL_Quit();
  return 0;
}
