namespace rzsim { int Placeholder() { return 0; } }
