/*
 * Default Context behaviour: the hooks for screen placement, hibernation and cached state do
 * nothing, and the screen origin is 0,0. RenderScene calls beginScene when made and endScene when
 * destroyed, bracketing one scene over its lifetime.
 */
#include <gr/Context.h>
#include <io/BundleInputStream.h>
#include <lang/assert.h>

namespace gr
{
void Context::Statistics::reset()
{
	unused1 = unused2 = 0;
	vertices = triangles = primitives = 0;
	imageQuads = imageBatches = 0;
	textureBytes = textures = 0;
	imageBytes = images = 0;
}

Context::RenderScene::RenderScene(Context* context) : m_context(context)
{
	m_context->beginScene();
}

Context::RenderScene::~RenderScene()
{
	m_context->endScene();
}

Context::~Context()
{
}

void Context::setScreenPlacement(int, int, int, int)
{
}

int Context::screenLeft() const
{
	return 0;
}

int Context::screenTop() const
{
	return 0;
}

void Context::hibernateContext()
{
}

void Context::resumeContext()
{
}

void Context::saveCachedState(const std::string&)
{
}

void Context::restoreCachedState(const std::string&)
{
}

void Context::resetCachedState()
{
}

// Opens the named bundle file and passes the stream, along with the name, to createImage.
Image* Context::createImagefromBundle(const std::string& name)
{
	io::BundleInputStream in(name);
	return createImage(in, name);
}
}
