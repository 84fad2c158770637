namespace rzsession { int Placeholder() { return 0; } }
