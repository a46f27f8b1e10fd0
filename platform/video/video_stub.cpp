// Placeholder until the video stand-in lands.
