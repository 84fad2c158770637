namespace rzapp { int Placeholder() { return 0; } }
