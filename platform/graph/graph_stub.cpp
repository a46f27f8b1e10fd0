// Placeholder until the graph stand-in lands.
