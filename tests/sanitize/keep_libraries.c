/* Preloaded into every program of the sanitizer run: libraries are never unloaded.
 *
 * SDL loads the X11 and GL driver libraries at run time and unloads them in SDL_Quit. What those
 * drivers allocated is still pointed to from their own data when the process ends, but once a
 * library is unmapped the leak checker no longer sees those pointers, and reports the blocks as
 * leaked from an "<unknown module>" that no suppression can name. Kept loaded, they are reachable
 * and nothing is reported; leaks of our own code are found as before. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
