/*
 * Checks the GLES 2 effect back end: each test writes effect text into a temporary bundle root
 * that also holds a copy of the engine's shipped shaders, loads it through the context, and runs
 * it. The calls go createShader, then begin, beginPass, endPass and end, in that order. The tests
 * then read what reached GL (current program, uniform values, texture units) and compare it with
 * the GL_State::sm_current mirror. They cover technique choice, per-clone parameters, sort
 * properties copied into the context's sorting fields, load errors, and the choice between full
 * and lean programs.
 */
#include "ContextFixture.h"
#include <gr/gl/GL2_Shader.h>
#include <gr/gl/GL_Context.h>
#include <gr/gl/GL_Texture.h>
#include <gr/GraphicsException.h>
#include <io/IOException.h>
#include <lang/Ptr.h>
#include <support/ScopedRoots.h>
#include <support/TempDir.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <EGL/egl.h>

using gr::gles2::GL_Shader;
using gr::gles2::GL_State;
using gr::gles2::gl;
using gr::Shader;

namespace
{
// Uniform read-back is not part of the back end's table: ask EGL for it.
void getUniformfv(GLuint program, GLint location, GLfloat* value)
{
	// Resolves the entry point by name on every call and casts it to the GL signature. The result
	// goes into value, so callers preset a sentinel to tell a real value from an unwritten one.
	reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(eglGetProcAddress("glGetUniformfv"))(program, location, value);
}

void getUniformiv(GLuint program, GLint location, GLint* value)
{
	// Integer form, used for sampler uniforms, whose value is a texture unit index.
	reinterpret_cast<void (*)(GLuint, GLint, GLint*)>(eglGetProcAddress("glGetUniformiv"))(program, location, value);
}

// Tests derive expectations from these names: names containing "alpha" must enable blending, and
// the one containing "masked" is expected to keep the lean program when only saturation changes.
const char* const GAME_EFFECTS[] = {"2d-sprite-alpha-masked", "2d-sprite", "2d-sprite-alpha", "2d-vertexcolor-alpha", "2d-vertexcolor"};

// A GL context whose bundle root is a fresh folder with the game's shaders copied in.
class gles2_EffectShader : public gltest::ContextFixture
{
protected:
	// The base SetUp runs first so that m_context exists before setShaderPath. The shader folder
	// is copied before the bundle root points at m_root. red.fsh and pos.vsh are written into that
	// copied folder, because write needs shaders/ to exist, and PASS names both files.
	void SetUp() override
	{
		gltest::ContextFixture::SetUp();
		m_root = m_dir.path();
		std::system(("cp -r '" ENGINE_SOURCE_DIR "/data/shaders' '" + m_root + "/'").c_str());
		m_shaderBundle.reset(new support::ScopedBundleRoot(m_root));
		m_context->setShaderPath("shaders");
		write("shaders/red.fsh", "precision mediump float; uniform float ALPHA_FACTOR; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, ALPHA_FACTOR); }");
		write("shaders/pos.vsh", "attribute vec4 DT_POSITION; void main() { gl_Position = DT_POSITION; }");
	}
	// Releases the bundle root before the base fixture tears down the context, which is the
	// reverse of SetUp.
	void TearDown() override
	{
		m_shaderBundle.reset();
		gltest::ContextFixture::TearDown();
	}

	// The path is relative to m_root and the stream is binary, so the text lands byte for byte.
	// The temporary stream closes at the end of the statement, so the file is complete before any
	// load reads it.
	void write(const std::string& name, const std::string& text)
	{
		std::ofstream(m_root + "/" + name, std::ios::binary) << text;
	}

	// An effect of the given text under shaders/<name>.fx, loaded through the context.
	lang::Ptr<GL_Shader> load(const std::string& name, const std::string& text)
	{
		write("shaders/" + name + ".fx", text);
		return shader(name);
	}

	// The path has no extension; the first test expects filePath to gain ".fx". The cast to
	// GL_Shader relies on this context creating that type.
	lang::Ptr<GL_Shader> shader(const std::string& name)
	{
		return static_cast<GL_Shader*>(m_context->createShader("shaders/" + name, 0));
	}

	// Only GraphicsException is turned into text. Any other exception escapes and fails the
	// calling test. A load that succeeds yields "no error", so the prefix checks then fail
	// visibly.
	std::string loadError(const std::string& text)
	{
		try
		{
			load("bad", text);
		}
		catch (const gr::GraphicsException& e)
		{
			return e.getMessage().format();
		}
		return "no error";
	}

	// Reads from whatever program GL has current, not from a given shader, so it must be called
	// between beginPass and endPass. The -1 preset is what comes back if nothing is written.
	static float uniform(const char* name)
	{
		GLint program = 0;
		gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
		float value = -1;
		getUniformfv(GLuint(program), gl.GetUniformLocation(GLuint(program), name), &value);
		return value;
	}

	support::TempDir m_dir;
	// Held by pointer so TearDown can release the bundle root before the context goes.
	std::unique_ptr<support::ScopedBundleRoot> m_shaderBundle;
	std::string m_root;
};

// One pass body that names the two GLSL files written in SetUp; tests splice it into technique
// text.
const char* const PASS = "{ VertexShader = pos.vsh; PixelShader = red.fsh; }";
}

TEST_F(gles2_EffectShader, TheGamesEffectsCompileAndRunOnePass)
{
	for (const char* name : GAME_EFFECTS)
	{
		lang::Ptr<GL_Shader> s = shader(name);
		EXPECT_TRUE(s->enabled()) << name;
		EXPECT_EQ(s->name(), name);
		EXPECT_EQ(s->filePath(), std::string("shaders/") + name + ".fx");
		// Each shipped effect has exactly one pass; the assertion stops before beginPass would
		// index a missing pass.
		ASSERT_EQ(s->begin(), 1) << name;
		s->beginPass(0);
		GLint program = 0;
		gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
		EXPECT_NE(program, 0) << name;
		// The state mirror must agree with what GL reports, or later redundant-state skipping
		// would go wrong.
		EXPECT_EQ(GLuint(program), GL_State::sm_current.m_program);
		EXPECT_FALSE(GL_State::isEnabled(GL_DEPTH_TEST));
		EXPECT_FALSE(GL_State::isEnabled(GL_CULL_FACE));
		// Blending is on exactly when the effect's name contains "alpha"; depth test and culling
		// stay off for every one.
		EXPECT_EQ(GL_State::isEnabled(GL_BLEND), std::string(name).find("alpha") != std::string::npos) << name;
		s->endPass();
		s->end();
	}
}

TEST_F(gles2_EffectShader, TechniquesAreChosenByName)
{
	// Default comes first with one pass; Glow has two passes.
	lang::Ptr<GL_Shader> s = load("two", std::string("technique Default { pass A ") + PASS + " }\n" +
		"technique Glow { pass A " + PASS + " pass B " + PASS + " }");
	// Without setTechnique, begin uses Default, which has one pass.
	EXPECT_EQ(s->begin(), 1);
	EXPECT_TRUE(s->hasTechnique("Glow"));
	EXPECT_FALSE(s->hasTechnique(""));
	EXPECT_FALSE(s->hasTechnique(nullptr));
	// Lookup is by exact, case-sensitive name, and null or empty is never a technique here.
	EXPECT_FALSE(s->hasTechnique("glow"));

	s->setTechnique("Glow");
	EXPECT_EQ(s->begin(), 2);
	// An unknown name disables the shader, and begin then reports zero passes.
	s->setTechnique("Missing");
	EXPECT_FALSE(s->enabled());
	EXPECT_EQ(s->begin(), 0);
	// An empty name re-enables the shader because this effect has a technique named Default,
	// giving one pass again.
	s->setTechnique("");
	EXPECT_TRUE(s->enabled());
	EXPECT_EQ(s->begin(), 1);

	// Without a technique of that name an empty name selects nothing.
	lang::Ptr<GL_Shader> other = load("other", std::string("technique Main { pass A ") + PASS + " }");
	other->setTechnique(nullptr);
	EXPECT_FALSE(other->enabled());
	EXPECT_EQ(other->begin(), 0);
}

TEST_F(gles2_EffectShader, ParametersAreStoredAndSentPerClone)
{
	lang::Ptr<GL_Shader> s = load("red", std::string("technique Default { pass A ") + PASS + " }");
	// Parameters never set read back as zeros, or as null for textures.
	EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.f);
	EXPECT_EQ(s->getVector("V"), math::float4(0, 0, 0, 0));
	EXPECT_EQ(s->getMatrix("M"), math::float4x4(0.f));
	EXPECT_EQ(s->getTexture("BASEMAP"), nullptr);
	s->setFloat("ALPHA_FACTOR", 0.5f);
	// A second set of the same name overwrites the first.
	s->setFloat("ALPHA_FACTOR", 0.25f);
	// The enum constant stores under the name "LIGHTP0", as the string read shows.
	s->setVector(Shader::PARAM_LIGHTP0, math::float4(1, 2, 3, 4));
	EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.25f);
	EXPECT_EQ(s->getVector("LIGHTP0"), math::float4(1, 2, 3, 4));

	// The clone starts with s's values (0.25 and LIGHTP0); after that each side keeps its own.
	lang::Ptr<Shader> c = s->clone();
	c->setFloat("ALPHA_FACTOR", 0.75f);
	EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.25f);
	EXPECT_EQ(c->getVector("LIGHTP0"), math::float4(1, 2, 3, 4));

	s->begin();
	s->beginPass(0);
	// Record s's program to compare with the clone's.
	GLuint program = GL_State::sm_current.m_program;
	EXPECT_EQ(uniform("ALPHA_FACTOR"), 0.25f);
	s->endPass();
	c->begin();
	c->beginPass(0);
	// The clone runs the same GL program, so the differing uniform values must come from each
	// beginPass uploading its own parameters.
	EXPECT_EQ(GL_State::sm_current.m_program, program);
	EXPECT_EQ(uniform("ALPHA_FACTOR"), 0.75f);
	c->endPass();
	// Calling s's beginPass again, without a new begin, must re-send 0.25 over the 0.75 the clone
	// left in the shared program.
	s->beginPass(0);
	EXPECT_EQ(uniform("ALPHA_FACTOR"), 0.25f);
	s->endPass();
}

TEST_F(gles2_EffectShader, TexturesTakeUnitsInTheOrderTheyWereSet)
{
	write("shaders/two.fsh", "precision mediump float; uniform sampler2D BASEMAP; uniform sampler2D BASEMAP1;"
		"void main() { gl_FragColor = texture2D(BASEMAP, vec2(0.0)) + texture2D(BASEMAP1, vec2(0.0)); }");
	lang::Ptr<GL_Shader> s = load("tex", "technique Default { pass A { VertexShader = pos.vsh; PixelShader = two.fsh; } }");
	gr::SurfaceFormat rgba(gr::SurfaceFormat::SURFACE_A8R8G8B8);
	lang::Ptr<gr::Texture> a = m_context->createTexture(4, 4, 0, rgba, 0);
	lang::Ptr<gr::Texture> b = m_context->createTexture(4, 4, 0, rgba, 0);
	// Units follow the order of setTexture calls: BASEMAP gets unit 0 and BASEMAP1 gets unit 1.
	s->setTexture("BASEMAP", a);
	s->setTexture("BASEMAP1", b);
	s->begin();
	s->beginPass(0);
	GLint program = 0, unit0 = -1, unit1 = -1;
	gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
	getUniformiv(GLuint(program), gl.GetUniformLocation(GLuint(program), "BASEMAP"), &unit0);
	getUniformiv(GLuint(program), gl.GetUniformLocation(GLuint(program), "BASEMAP1"), &unit1);
	EXPECT_EQ(unit0, 0);
	EXPECT_EQ(unit1, 1);
	EXPECT_EQ(GL_State::sm_current.m_bindedTexture[0], static_cast<gr::gles2::GL_Texture*>(a.ptr())->textureName());
	EXPECT_EQ(GL_State::sm_current.m_bindedTexture[1], static_cast<gr::gles2::GL_Texture*>(b.ptr())->textureName());
	// Binding leaves the last unit it used active.
	EXPECT_EQ(GL_State::sm_current.m_activeTexture, GLenum(GL_TEXTURE1));
	s->endPass();
}

TEST_F(gles2_EffectShader, SortedEffectsFeedTheTriangleSorting)
{
	lang::Ptr<GL_Shader> plain = load("plain", std::string("technique Default { pass A ") + PASS + " }");
	// Key names match without regard to case (Sort, SORT), as do values (insideout). A priority of
	// 300 comes back as 300 − 256 = 44.
	lang::Ptr<GL_Shader> sorted = load("sorted", std::string("Sort = BackToFront; priority = 300;\ntechnique Default { pass A ") + PASS + " }");
	lang::Ptr<GL_Shader> insideOut = load("insideout", std::string("SORT = insideout;\ntechnique Default { pass A ") + PASS + " }");
	EXPECT_EQ(plain->sort(), Shader::SORT_NONE);
	EXPECT_EQ(sorted->sort(), Shader::SORT_BACKTOFRONT);
	EXPECT_EQ(sorted->priority(), 44); // kept in eight bits
	EXPECT_EQ(insideOut->sort(), Shader::SORT_INSIDEOUT);

	math::float4x4 m(2.f);
	// Put the context's sort fields at known values, so any change below shows who wrote them.
	m_context->m_sortWorldMatrix = math::float4x4(1.f);
	m_context->m_sortCamera = math::float4(0, 0, 0, 0);
	plain->setMatrix(Shader::PARAM_WORLDTM, m);
	plain->setVector(Shader::PARAM_CAMERAP, math::float4(1, 1, 1, 1));
	// An effect with no sort mode stores the matrix as a parameter but leaves the context's sort
	// state alone.
	EXPECT_EQ(m_context->m_sortWorldMatrix, math::float4x4(1.f));
	EXPECT_EQ(m_context->m_sortCamera, math::float4(0, 0, 0, 0));
	EXPECT_EQ(plain->getMatrix("WORLDTM"), m);
	sorted->setMatrix(Shader::PARAM_WORLDTM, m);
	sorted->setVector(Shader::PARAM_CAMERAP, math::float4(1, 1, 1, 1));
	// A back-to-front effect also copies WORLDTM and CAMERAP into the context's sort fields.
	EXPECT_EQ(m_context->m_sortWorldMatrix, m);
	EXPECT_EQ(m_context->m_sortCamera, math::float4(1, 1, 1, 1));

	math::float4x4 bones[2] = {math::float4x4(3.f), math::float4x4(4.f)};
	math::float4x4* pointers[2] = {&bones[0], &bones[1]};
	m_context->m_boneMatrices.clear();
	insideOut->setMatrixArray(Shader::PARAM_BONEWORLDTM, pointers, 2);
	// The inside-out effect leaves the bone list empty, while the back-to-front one fills it with
	// both matrices.
	EXPECT_TRUE(m_context->m_boneMatrices.empty());
	sorted->setMatrixArray(Shader::PARAM_BONEWORLDTM, pointers, 2);
	ASSERT_EQ(m_context->m_boneMatrices.size(), 2u);
	EXPECT_EQ(m_context->m_boneMatrices[1], bones[1]);
}

TEST_F(gles2_EffectShader, BadEffectsNameTheFileAndTheFault)
{
	const std::string pass = std::string("technique Default { pass A ") + PASS + " }";
	write("shaders/broken.vsh", "void main() { oops }");
	struct Case
	{
		std::string text;
		std::string message;
	};
	// Messages are compared as prefixes, because compile failures append the GL info log after the
	// blank line.
	const Case cases[] = {
		{"sort = sideways;" + pass, "Error in effect: shaders/bad.fx\n\nUnknown sort mode sideways"},
		{"colour = red;" + pass, "Error in effect: shaders/bad.fx\n\nUnknown property for shader: colour"},
		{"technique T { pass A { VertexShader = pos.vsh; PixelShader = red.fsh; enableCulling = TRUE; } }",
			"Error in effect: shaders/bad.fx\n\nUnsupported key \"enableCulling\""},
		{"technique T { pass A { BlendFuncSrc = SRC_COLOR; } }", "Error in effect: shaders/bad.fx\n\nUnsupported value \"SRC_COLOR\""},
		{" \n ", "Error in effect: shaders/bad.fx\n\nNo technique in the effect"},
		{"technique T { pass A { VertexShader = broken.vsh; PixelShader = red.fsh; } }",
			"Error in effect: shaders/bad.fx\n\nFailed to compile vertex shader: shaders/broken.vsh\n\n"},
	};
	for (const Case& c : cases)
	{
		std::string message = loadError(c.text);
		EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.text;
	}
	// A missing effect file is the stream's own error; a missing GLSL file is an effect error.
	EXPECT_THROW(shader("none"), io::IOException);
	// 33 is the length of the common prefix: 17 characters for "Error in effect: ", 14 for the
	// path, and 2 newlines.
	EXPECT_EQ(loadError("technique T { pass A { VertexShader = none.vsh; PixelShader = red.fsh; } }").substr(0, 33),
		"Error in effect: shaders/bad.fx\n\n");
}

TEST_F(gles2_EffectShader, PlainShadersDrawFillsThroughTheBatcher)
{
	// Black background, so the half-alpha blue later reads as about 128 in its channel.
	m_context->clear(0xFF000000, true, true, false);
	// Green covers 0..16 and blue covers 8..24. Pixel (4,4) is green only, and (20,20) is half
	// blue over black only.
	m_context->fillRect2D(0xFF00FF00, 0, 0, 16, 16);
	// A new alpha factor starts a new batch, drawn with the alpha shader.
	m_context->getRenderState2D().alphaFactor = 0.5f;
	m_context->fillRect2D(0xFF0000FF, 8, 8, 16, 16);
	// Restored so that later draws from the fixture are not faded.
	m_context->getRenderState2D().alphaFactor = 1.f;
	EXPECT_EQ(pixel(4, 4), 0xFF00FF00u);
	uint32_t blended = pixel(20, 20);
	// Pixels are 0xAABBGGRR words, so bits 16..23 hold blue, and red and green must be zero.
	EXPECT_NEAR(int(blended >> 16 & 0xFF), 128, 1) << std::hex << blended;
	EXPECT_EQ(blended & 0xFFFF, 0u) << std::hex << blended;
}

// Saturation and fade at 1 are identities: the game's effects then run a program built from
// the same files without those terms, shared by clones; any other value runs the full one.
TEST_F(gles2_EffectShader, IdentityTermsRunALeanProgramOfTheSameFiles)
{
	auto current = [] {
		GLint program = 0;
		gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
		return GLuint(program);
	};
	// Sets both terms, runs one full begin/pass/end cycle, and returns the program that was
	// current during the pass.
	auto run = [&](Shader* s, float saturation, float alpha) {
		s->setFloat("COLOR_SATURATION", saturation);
		s->setFloat("ALPHA_FACTOR", alpha);
		EXPECT_EQ(s->begin(), 1);
		s->beginPass(0);
		const GLuint program = current();
		s->endPass();
		s->end();
		return program;
	};
	for (const char* name : GAME_EFFECTS)
	{
		// The masked effect has no saturation term, so saturation alone never changes its program.
		const bool saturates = std::string(name).find("masked") == std::string::npos;
		lang::Ptr<GL_Shader> s = shader(name);
		// With both terms at 1, neither uniform is found in the program (location -1), which marks
		// it as the lean one.
		const GLuint lean = run(s, 1.f, 1.f);
		EXPECT_EQ(gl.GetUniformLocation(lean, "COLOR_SATURATION"), -1) << name;
		EXPECT_EQ(gl.GetUniformLocation(lean, "ALPHA_FACTOR"), -1) << name;
		// Saturation 0.5 switches the saturating effects to a program that keeps COLOR_SATURATION
		// but still drops ALPHA_FACTOR.
		const GLuint grey = run(s, 0.5f, 1.f);
		EXPECT_EQ(grey != lean, saturates) << name;
		if (saturates)
		{
			EXPECT_NE(gl.GetUniformLocation(grey, "COLOR_SATURATION"), -1) << name;
			EXPECT_EQ(gl.GetUniformLocation(grey, "ALPHA_FACTOR"), -1) << name;
		}
		// Any fade below 1 needs the program that keeps ALPHA_FACTOR.
		const GLuint faded = run(s, 1.f, 0.5f);
		EXPECT_NE(faded, lean) << name;
		EXPECT_NE(gl.GetUniformLocation(faded, "ALPHA_FACTOR"), -1) << name;
		// A value never set is not taken for its identity: the uniform keeps GL's 0.
		lang::Ptr<GL_Shader> fresh = shader(name);
		EXPECT_EQ(fresh->begin(), 1);
		fresh->beginPass(0);
		EXPECT_NE(current(), lean) << name;
		fresh->endPass();
		// The clone is taken after s last ran with alpha 0.5, yet running it at identity gets the
		// very program id s used. This shows the lean program is shared, not rebuilt per clone.
		lang::Ptr<Shader> copy = s->clone();
		EXPECT_EQ(run(copy, 1.f, 1.f), lean) << name;
	}

	// The defines follow a #version line; a lean text that does not compile leaves the full program.
	write("shaders/lean.fsh", "precision mediump float;\n#ifdef UNIT_ALPHA_FACTOR\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
		"#else\nuniform float ALPHA_FACTOR;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, ALPHA_FACTOR); }\n#endif\n");
	write("shaders/broken.fsh", "precision mediump float;\n#ifdef UNIT_ALPHA_FACTOR\nvoid main() { nonsense }\n"
		"#else\nuniform float ALPHA_FACTOR;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, ALPHA_FACTOR); }\n#endif\n");
	// "#version 100" leads the effect text. The lean program, compiled with UNIT_ALPHA_FACTOR
	// defined, must differ from the full one used at alpha 0.5.
	lang::Ptr<GL_Shader> versioned = load("versioned", "#version 100 technique T { pass A { VertexShader = pos.vsh; PixelShader = lean.fsh; } }");
	const GLuint full = run(versioned, 1.f, 0.5f);
	EXPECT_NE(run(versioned, 1.f, 1.f), full);
	lang::Ptr<GL_Shader> broken = load("broken", "technique T { pass A { VertexShader = pos.vsh; PixelShader = broken.fsh; } }");
	const GLuint whole = run(broken, 1.f, 0.5f);
	// lean.fsh's defined branch does not compile, so identity values fall back to the full
	// program, and a repeat call gives the same result.
	EXPECT_EQ(run(broken, 1.f, 1.f), whole);
	EXPECT_EQ(run(broken, 1.f, 1.f), whole);
}

// Image batches without corner colours are drawn by a program that leaves the colour out.
TEST_F(gles2_EffectShader, UncolouredImageBatchesLeaveTheVertexColourOut)
{
	auto current = [] {
		GLint program = 0;
		gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
		return GLuint(program);
	};
	lang::Ptr<gr::Image> image = m_context->createImage(4, 4, 0, gr::SurfaceFormat(gr::SurfaceFormat::SURFACE_A8B8G8R8), gr::Context::USAGE_NONE);
	const math::float2 uv[4] = {math::float2(0, 0), math::float2(1, 0), math::float2(0, 1), math::float2(1, 1)};
	const math::float3 corners[4] = {math::float3(0, 0, 0), math::float3(4, 0, 0), math::float3(0, 4, 0), math::float3(4, 4, 0)};
	const math::float4 white[4] = {math::float4(255, 255, 255, 255), math::float4(255, 255, 255, 255), math::float4(255, 255, 255, 255), math::float4(255, 255, 255, 255)};
	// A rectangle draw carries no corner colours; after the flush, the current program has no
	// DT_DIFFUSE attribute.
	image->draw(m_context, 0.f, 0.f, 0, 0, 4, 4, 4.f, 4.f);
	m_context->flush();
	const GLuint plain = current();
	EXPECT_EQ(gl.GetAttribLocation(plain, "DT_DIFFUSE"), -1);
	// The corner form with colours flushes under a different program that does read DT_DIFFUSE.
	image->draw(m_context, corners, uv, white, nullptr);
	m_context->flush();
	EXPECT_NE(current(), plain);
	EXPECT_NE(gl.GetAttribLocation(current(), "DT_DIFFUSE"), -1);
	// Outside a batch the colour term stays: callers' own primitives may carry colours.
	lang::Ptr<Shader> sprite = shader("2d-sprite-alpha");
	// Identity values would pick the lean program if the colour term could be dropped outside
	// batches.
	sprite->setFloat("COLOR_SATURATION", 1.f);
	sprite->setFloat("ALPHA_FACTOR", 1.f);
	ASSERT_EQ(sprite->begin(), 1);
	sprite->beginPass(0);
	EXPECT_NE(gl.GetAttribLocation(current(), "DT_DIFFUSE"), -1);
	sprite->endPass();
	sprite->end();
}
