// Built-in functions and the Object and Method methods.
define p(x) { stdout.Print(x); stdout.Display("\n"); }
p(toString(42, 5, 48));
p(toString("ab", -4));
p(toString(\[1, "x"], 0));
p(toString(12345, 3));
p(rand(10)); p(rand(10)); p(rand(0));
p(Type(1)); p(Type(nil)); p(Type("s")); p(Type(\[])); p(Type(1.5)); p(Type(new Object));
p(Hash(7));
o = new Object;
define o.three(a, b, c) { return \[a, b, c]; }
p(o.Send(\three, 1, \[2, 3]));
p(o.Exists(\three)); p((new o).Exists(\three)); p((new o).ExistsLocally(\three));
p(Eval("6 * 7; 99;"));
Type();
Type(1, 2);
rand("x");
Quit();
p("after Quit");
